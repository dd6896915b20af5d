app.navigate("https://example.com);
app.click({ role: "link" });
