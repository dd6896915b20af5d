const user = { profile: { name: "x" } };
const name = user?.profile?.name ?? "anonymous";
let total = 0;
total ||= 1;
total &&= total + 1;
const big = 12_345n * 2n;
const { a, ...rest } = { a: 1, b: 2, c: 3 };
const re = /(?<year>\d{4})-(?<month>\d{2})/u;
label: for (const k in rest) { if (k === "b") continue label; }
