// Callbacks that change what a native is working on, and depth everywhere.

// a slot table updated while it is walked
o := Object clone; o a := 1; o b := 2; o c := 3
o setSlotsFrom(o)
list(o a, o b, o c) println

// an inconsistent comparator, and one that empties the list
c := 0
r := list(1, 2, 3, 4) sortInPlaceBy(block(a, b, c = c + 1; c > 1))
(r sort == list(1, 2, 3, 4)) println
l := list(5, 3, 1, 4)
l sortInPlaceBy(block(a, b, l removeAll; System collectGarbage; a < b)) println

// a message argument of the wrong type
try(block(a, a) performOn(Lobby, Lobby, 42)) error println

// a method whose running body is replaced
doString("f := method(getSlot(\"f\") setMessage(message(nil)); zork)")
try(f) error println
