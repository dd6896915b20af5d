class A { #x = 1; }
const a = new A();
a.#x;
