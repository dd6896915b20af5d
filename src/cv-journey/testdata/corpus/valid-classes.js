class Page {
  #root;
  static count = 0;
  static { Page.count = 1; }
  constructor(root) { this.#root = root; }
  get root() { return this.#root; }
  open() { app.navigate(this.#root); }
}
new Page("https://example.com").open();
