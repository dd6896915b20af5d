function* ids() { let i = 0; while (true) yield i++; }
const gen = ids();
gen.next();
const tagged = String.raw`a\nb`;
