const who = "world";
const text = `hello ${who}, ${`nested ${1 + 1}`}
second line ${ { a: 1 }.a }`;
app.typeText({ role: "textbox" }, text);
