// A message whose next chain loops back: code and last never return.
g := message(a b)
g next setNext(g)
try(g code)
try(g last)
