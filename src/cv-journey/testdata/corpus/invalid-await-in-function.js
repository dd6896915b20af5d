function go() {
  app.navigate("https://example.com");
  await app.click({ role: "button" });
}
