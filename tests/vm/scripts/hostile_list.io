// List, Map and Range natives whose callbacks change what they work on.

// items a message form sends to stay rooted when the list is emptied
outer := list(list(1, 2, 3))
outer map(select(x, outer removeAll; System collectGarbage; true)) println
outer = list(list(4, 5))
outer foreach(select(x, outer removeAll; System collectGarbage; true)) println
outer = list(list(6), list(7))
outer reverseForeach(v, v select(x, outer removeAll; System collectGarbage; true)) println
outer = list(list(8))
outer detect(select(x, outer removeAll; System collectGarbage; true) size > 0) println
outer = list(list(9))
outer mapInPlace(select(x, outer removeAll; System collectGarbage; true)) println
outer = list(list(10))
outer selectInPlace(v, outer removeAll; System collectGarbage; v size > 0) println

// comparisons whose methods empty the list
l := list()
C := Object clone do(v := 0; compare := method(o, l removeAll; System collectGarbage; v compare(o v)))
l append(C clone do(v := 1), C clone do(v := 3), C clone do(v := 2))
l max v println
l append(C clone do(v := 5), C clone do(v := 4), C clone do(v := 6))
l min v println
l append(C clone do(v := 2), C clone do(v := 1))
l sort map(v) println
e := list()
D := Object clone do(v := 0; setSlot("==", method(o, e removeAll; System collectGarbage; v == o v)))
e append(D clone do(v := 1), D clone do(v := 2))
(e == list(D clone do(v := 1), D clone do(v := 2))) println
e append(D clone do(v := 1), D clone do(v := 2), D clone do(v := 1))
e unique map(v) println
e append(D clone do(v := 1), D clone do(v := 2))
e remove(D clone do(v := 2)) map(v) println
e append(D clone do(v := 1), D clone do(v := 2))
list(e indexOf(D clone do(v := 2)), e size) println
e append(D clone do(v := 3))
e appendIfAbsent(D clone do(v := 4)) map(v) println
m := Map clone atPut("a", D clone do(v := 1)) atPut("b", D clone do(v := 2))
m hasValue(D clone do(v := 2)) println

// many distinct objects compared by identity
u := list(); 16000 repeat(u append(Object clone)); u unique size println

// arguments that shrink the list before the index is used
s := list(1, 2, 3)
writeln("[", try(s atPut(2, s removeAll)) error, "]")
s = list(1, 2, 3)
writeln("[", try(s atInsert(3, s removeAll; 9)) error, "]")
s = list(1, 2, 3)
writeln("[", try(s swapIndices(0, s removeAll; 1)) error, "]")
s = list(1, 2, 3, 4)
s slice(1, s removeAll; 4) println
s = list(1, 2, 3)
s prepend(s removeAll; 0, s removeAll; 1) println
s = list(3, 1, 2)
Number emptyingNegate := method(s removeAll; System collectGarbage; negate)
s sortInPlace(emptyingNegate) println
s = list(1, 2, 3)
s reduce(a, b, s removeAll; System collectGarbage; a + b) println
s = list(Object clone do(asString := method(s removeAll; System collectGarbage; "x")), 2)
s join("-") println
s = list(1, 2, 3)
s groupBy(v, s removeAll; v isOdd) at("true") println

// sizes a list cannot allocate, and ranges whose step cannot advance
try(list() setSize(1e15)) error println
try(list() preallocateToSize(1e15)) error println
try(list() setSize(-1)) error println
try(1e16 to(1e16 + 4)) error println
try(1 toBy(5, 0)) error println
try(1 to(1e15) asList) error println
try(list(1, 2) slice(0, 2, 0)) error println
(1e16 toBy(1e16 + 4, 2) asList size) println
