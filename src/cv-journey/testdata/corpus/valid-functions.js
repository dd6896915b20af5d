function pick(items, wanted) {
  for (const item of items) {
    if (item.name === wanted) return item;
  }
  return null;
}
const rows = [1, 2, 3].map((n) => ({ name: `row ${n}`, n }));
const found = pick(rows, "row 2");
console.log(found ? found.n : -1);
