const t = 1;
new.target;
