const a = 1;
const s = "\u{110000}";
