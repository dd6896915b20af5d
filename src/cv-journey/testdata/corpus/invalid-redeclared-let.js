let total = 1;
app.click(x);
let total = 2;
