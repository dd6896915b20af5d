const größe = "groß";
const π = 3.14159;
const emoji = "✓ done";
app.fill({ role: "textbox", name: "Größe" }, größe + π + emoji);
