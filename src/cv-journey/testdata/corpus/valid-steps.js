app.step("open the catalogue", () => {
  app.navigate("https://shop.example.com/");
  app.click({ css: "nav > a.catalogue" });
});
app.step("add to cart", () => {
  const price = app.readText({ css: ".price" });
  app.assert(price.length > 0, "no price");
  app.click({ role: "button", name: "Add to cart" });
});
