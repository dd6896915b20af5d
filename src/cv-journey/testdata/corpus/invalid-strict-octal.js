"use strict";
const n = 0755;
