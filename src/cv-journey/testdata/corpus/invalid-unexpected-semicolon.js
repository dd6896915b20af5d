app.navigate("https://example.com");
const price = ;
app.click({ role: "button" });
