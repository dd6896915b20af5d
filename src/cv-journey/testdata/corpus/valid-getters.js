const o = {
  get value() { return 1; },
  set value(v) {},
  ["computed" + 1]: 2,
  async: 1, await: 2, import: 3,
};
