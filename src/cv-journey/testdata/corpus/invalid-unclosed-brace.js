app.step("buy", () => {
  app.click({ role: "button", name: "Buy" });

