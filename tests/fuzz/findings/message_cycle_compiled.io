// Chains that loop back, run as a block's body and as an argument: compiling
// them must end, so that the loops they make stay interruptible.
a := 1
g := message(a a)
g last setNext(g)
try(block setMessage(g) call)
try(list(1) map(x, doMessage(g)))
h := message(a ; a)
h last setNext(h)
try(block setMessage(h) call)
try(list(1, 2) select(x, doMessage(h)))
