"use strict";
const o = {};
with (o) { app.click(x); }
