// Log in and check the dashboard greets the user.
app.navigate("https://shop.example.com/login");
app.fill({ role: "textbox", name: "Email" }, "qa@example.com");
app.fill({ role: "textbox", name: "Password" }, app.secret("shop-password"));
app.click({ role: "button", name: "Sign in" });
app.waitFor({ text: "Welcome back" });
app.assert(app.find({ text: "Welcome back" }), "greeting missing");
