const ok = 1;
const re = /[\p{L}--[a-z]]/v;
