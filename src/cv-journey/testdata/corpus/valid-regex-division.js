const ratio = (app.readText({ css: ".a" }).length / 2) / 3;
const ok = /a\/b[/]c/g.test("a/b/c");
let i = 0;
i = i++ / 2 / 1;
