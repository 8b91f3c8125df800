// Random: the generator of each object, its arguments, and the List methods.
Random setSeed(5489)
first := Random value
writeln(first, " ", Random setSeed(5489) value == first, " ", Random type, " ", Random clone type)
// a clone gets a generator of its own: reseeding it leaves the proto's alone
c := Random clone setSeed(5489)
writeln(c value == first, " ", Random setSeed(5489) clone value == Random value)

// arguments: missing ones are nil, extra ones are ignored, given ones must be Numbers
writeln(Random setSeed(5489, "extra") value == first)
writeln(try(Random setSeed) error)
writeln(try(Random value(1, "x")) error)
writeln(try(Random value(nil)) error)
writeln(try(Random gaussian("m")) error)
writeln(try(Random bytes) error)
writeln(try(Random bytes(-1)) error)
writeln(Random value(1, 2, 3) between(1, 2), " ", Random bytes(0) size, " ", Random bytes(2.9) size)
in := true
200 repeat(v := Random value(5, 1); if(v <= 1 or v > 5, in = false))
writeln("value(5, 1) in (1, 5]: ", in)
writeln(list(Random setSeed(0/0) value, Random setSeed(1e300) value) map(type))

// List methods: a permutation, a copy, one of the items
l := list(1, 2, 3, 4, 5, 6)
s := l shuffle
writeln(s sort == l, " ", l)
writeln(l shuffleInPlace == l, " ", l sort)
writeln(l contains(l anyOne), " ", list() shuffle, " ", list() anyOne)
