// Depth in the parser, the printers and the walkers raises instead of
// exhausting the C stack.
try(doString("a(" repeated(200000) .. ")" repeated(200000))) error println
try(doString("- " repeated(200000))) error println
m := message(a); m setArguments(list(m))
try(m code) error println
d := message(a); 100000 repeat(d = message(b) setArguments(list(d)))
try(block setMessage(d)) error println
