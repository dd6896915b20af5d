"use strict";
const values = Object.freeze([1, 2]);
app.assert(values.length === 2, "two values");
