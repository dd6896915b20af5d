const a = 1;
const s = `never closed
app.click(x);
