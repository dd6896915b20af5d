app.navigate("https://example.com");
function inner() {
  const a = 1;
  const a = 2;
}
