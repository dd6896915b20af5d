app.navigate("https://example.com");
return;
