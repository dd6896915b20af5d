const ok = 1;
let class = 2;
