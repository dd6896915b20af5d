// Compiles, though the checker's rules reject it.
async function later() { await app.wait(100); }
later();
