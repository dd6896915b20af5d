// Fails only when run: nothing runs during the check.
undefinedFunction();
null.property;
throw new Error("never reached");
