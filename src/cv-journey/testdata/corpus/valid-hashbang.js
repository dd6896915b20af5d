#!/usr/bin/env node
app.navigate("https://example.com");
