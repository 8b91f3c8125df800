// List: building, access, iteration, sorting, folding, printing.
l := list(3, 1, 2)
l println
list println
list("a", list(1, "b"), nil, true) println
writeln(l size, " ", l first, " ", l last, " ", l at(1), " ", l at(-1), " ", l at(3), " ", l indexOf(2), " ", l indexOf(9))
writeln(l contains(1), " ", l contains(5), " ", list isEmpty, " ", l isEmpty, " ", list first, " ", l first(2), " ", l last(2))
l append(4) prepend(0) println
l atInsert(2, 9) println
l removeAt(2) println
l atPut(0, "z") println
l remove("z") println
writeln(l pop, " ", l removeFirst, " ", l)
l push(7) appendIfAbsent(7, 8) println
try(l at("x")) error println
try(l atPut(10, 1)) error println
try(l removeAt(-10)) error println
// iteration forms
s := list
l foreach(v, s append(v * 10))
l foreach(i, v, s append(i))
l reverseForeach(v, s append(v))
s println
r := list(1, 2, 3, 4) foreach(v, if(v == 3, break(v * 10)))
r println
list(1, 2, 3, 4) foreach(v, if(v == 2, continue); write(v)); "" println
m := list(1, 2, 3, 4)
writeln(m map(x, x * x), " ", m map(i, x, i * x), " ", m map(* 2), " ", m map(+ 1))
writeln(m select(x, x > 2), " ", m select(isEven), " ", m reject(x, x > 2), " ", m select(i, x, i == 0))
writeln(m detect(x, x > 2), " ", m detect(x, x > 9), " ", m detect(> 1))
// folding
writeln(m reduce(+), " ", m reduce(+, 10), " ", m reduce(a, b, a * b), " ", m reduce(a, b, a - b, 0), " ", m reduce(max))
writeln(list reduce(+), " ", list reduce(+, 5), " ", m sum, " ", list sum, " ", m average, " ", m min, " ", m max, " ", list("b", "a") max)
// sorting never changes the receiver unless in place
u := list(3, 1, 2, 1)
writeln(u sort, " ", u sortBy(block(a, b, a > b)), " ", u, " ", list("pear", "fig", "apple") sort)
u sortInPlace println
u sortInPlaceBy(block(a, b, a > b)) println
words := list("ccc", "a", "bb")
words sortBy(block(a, b, a size < b size)) println
// equal numbers keep their order, with or without other kinds around
a := 2.5 + 0; a id := "a"; b := 2.5 + 0; b id := "b"
writeln(list(b, 9, a, -1) sort map(getSlot("id")), " ", list(a, "s", b, 1) sort map(getSlot("id")), " ", list(a, b) sortBy(block(x, y, x < y)) map(getSlot("id")))
writeln(u reverse, " ", u unique, " ", list(1, list(2, list(3)), 4) flatten, " ", u itemCopy == u, " ", u slice(1, 3), " ", u slice(-2))
writeln(list(1, "a", 2) join(", "), " ", list("x", "y") join, " ", list join("-"), "|")
list(1, 2) asString type println
try(list(1, "a") sum) error println
# the + that sum sends names its argument [unnamed]
e := try(list(1, "a") sum); writeln(e caughtMessage, " ", e caughtMessage arguments first name)
try(list(1) sortBy(3)) error println
f := method(list(1, 2, 3) foreach(v, if(v == 2, return v * 100)); 0)
g := method(list(1, 2, 3) map(v, if(v == 2, return "early"); v))
writeln(f, " ", g)
writeln(list(1, "a", 1, "a" .. "", nil, nil, 2.5, 2.5, list(1), list(1)) unique, " ", list(1, 2, 1, 3, 1) remove(1, 3))
// bodies that change the list while it is walked
z := list("a" .. 1, "b" .. 2, "c" .. 3)
z select(size; z removeFirst; list(1); true) println
z = list("a" .. 1, "b" .. 2)
z detect(size; z removeFirst; list(1); true) println
z = list(1, 2, 3)
z sortBy(block(a, b, z removeAll; a < b)) println

// A table of cases: each line prints its value.
t := method(writeln(call evalArgAt(0)))
// adding, with the errors of a missing or wrong argument
t(list(1) append(2, 3))
t(try(list(1) append) error)
t(list(3) prepend(1, 2))
t(try(list(3) prepend) error)
t(list(1, 2) appendIfAbsent(2, 3, 3))
t(list(1) appendIfAbsent(1.0))
t(list(1) appendSeq(list(2, 3), list(4)))
t(try(list(1) appendSeq(5)) error)
a := list(1); t(try(a appendSeq(a)) error)
t(list(1, 2) atInsert(1, 9))
t(list(1, 2) atInsert(2, 9))
t(try(list(1, 2) atInsert(3, 9)) error)
t(try(list(1, 2) atInsert(-1, 9)) error)
t(list(1, 2) atPut(0, 9))
t(try(list(1, 2) atPut(2, 9)) error)
t(list(1, 2, 3) insertAt(9, 0))
t(try(list(1, 2) insertAt(9, 5)) error)
t(list(1, 2, 3) insertAfter(9, 2))
t(list(1, 2, 3) insertAfter(9, 7))
t(list(1, 2, 3) insertBefore(9, 1))
t(list(1, 2, 3) insertBefore(9, 7))
t(list(1, 2, 3) setSize(1))
t(list(1) setSize(3))
t(list(1, 2, 3) swapIndices(0, 2))
t(try(list(1, 2) swapIndices(0, 2)) error)
// indexes are truncated toward zero before a negative one counts from the end
l := list(10, 20, 30)
t(list(l at(-1.5), l at(-0.5), l at(-2.9), l at(1.9), l at(-3.5), l at(-4)))
t(list(1, 2) atPut(-0.5, 9))
t(list(1, 2) atPut(1.9, 9))
t(list(1, 2) atInsert(2.5, 9))
t(list(1, 2) insertAt(9, -0.9))
t(list(1, 2, 3) swapIndices(-0.5, 2.9))
t(list(list(1, 2, 3) removeAt(2.9), list(1, 2, 3) removeAt(-0.9)))
t(try(list(1, 2) atPut(-1.5, 9)) error)
t(try(list(1, 2) removeAt(2.5)) error)
t(List with(1, 2, 3))
t(List with())
t(list(9) with(1))
// copy checks its argument before emptying the receiver
b := list(1, 2); t(b copy(list(7, 8, 9)))
b := list(1, 2); t(try(b copy(5)) error)
t(b)
t(b copy(b))
// removing
a := list(1, 2, 3); t(a removeAt(1))
t(a)
t(try(list(1) removeAt(1)) error)
t(try(list(1, 2) removeAt(-1)) error)
t(list(1, 2, 1, 3) remove(1))
t(list(1, 2, 3) remove(1, 3))
t(list(1, 2) remove(2.0))
t(try(list(1) remove) error)
t(list(1, 2, 3, 2) removeSeq(list(2, 3)))
t(try(list(1) removeSeq(5)) error)
// reading
t(list(1, 2, 3) rest)
t(list() rest)
t(list(1, 2, 3) second)
t(list(1, 2, 3) third)
t(list(1) second)
t(list() isNotEmpty)
t(list(nil) isNotEmpty)
t(list(5, 6, 5) indexOf(5))
t(list(5, 6) indexOf(6.0))
t(try(list(1) indexOf) error)
t(list(list(1)) contains(list(1)))
// `==` and `!=` of lists compare the items and always disagree
t(list(list(1) == list(1), list(1) != list(1)))
t(list(list(1) == list(1.0), list(1) != list(1.0)))
t(list(list(1, "a") == list(1, "b"), list(1, "a") != list(1, "b")))
t(list(list(1) == list(1, 1), list(1) != list(1, 1)))
t(list(list(nil, list(2)) == list(nil, list(2)), list(nil, list(2)) != list(nil, list(2))))
t(list(list(1) == 1, list(1) != 1, list() != nil))
t(list(List hasLocalSlot("=="), List hasLocalSlot("!=")))
t(try(UnitTest clone assertEquals(list(1, list("a")), list(1, list("a")))))
t(try(UnitTest clone assertNotEquals(list(1), list(2))))
o := Object clone
t(list(o) containsIdenticalTo(o))
t(list("abc" asMutable) containsIdenticalTo("abc"))
t(list(1, 2, 3) containsAll(list(3, 1)))
t(list(1, 2, 3) containsAll(list(1, 4)))
t(list(1) containsAll(list()))
t(list(1, 2, 3) containsAny(list(4, 3)))
t(list(1, 2, 3) containsAny(list()))
t(List clone capacity)
t(list(1, 2, 3) capacity)
l := list(); l preallocateToSize(100); t(l capacity)
// set operations, with items compared by value
t(list(1, 2, 3, 2) difference(list(2, 4)))
t(list(1, 2, 3) intersect(list(3, 2, 4, 2)))
t(list(1, 2, 2) union(list(2, 3, 3)))
t(list(1, 2, 1, 2.0, "a", "a", nil, nil) unique)
t(list("a", "b", "a", 1, 1.0) uniqueCount)
t(list(list(1), list(1), list(2)) unique)
// iteration forms: a Block given alone is not called
b := block(v, writeln("called")); t((list(1, 2) foreach(b)) type)
t(try(list(1) foreach) error)
t(list(1, 2, 3) reverseForeach(v, v * 10))
t(try(list(1, 2, 3) reverseForeach(println)) error)
l := list(1, 2, 3); t(l reverseForeach(i, v, if(i == 2, l removeAll; l append(7)); v))
t(list(4, 5, 6, 7) detect(i, v, i == 3))
t(list(4, 5, 6, 7) detect(> 4))
t(list(nil, false, 0) detect(v, v))
b := block(v, v > 1); t(list(1, 2, 3) detect(b))
t(list(1, 2, 3, 4) select(i, v, i > 1))
t(list(1, nil, false, 0) select(v, v))
a := list(1, 2, 3, 4); a selectInPlace(v, v > 2); t(a)
t(list(5, 6, 7) selectInPlace(i, v, i != 1))
t(list(1, 2, 3) selectInPlace(isOdd))
a := list(1, 2, 3); a mapInPlace(v, v + 10); t(a)
t(list(2, 4, 6) mapInPlace(i, v, i * v))
t(list(1, 2) mapInPlace(negate))
t(try(list(1) mapInPlace) error)
m := list("a", "bb", "c", "dd", "eee") groupBy(size)
t(m keys sort)
t(m at("1"))
t(list(1, 2, 3, 4) groupBy(v, v isEven) at("true"))
t(list(5, 6, 7) groupBy(i, v, i < 1) at("false"))
t(list("a", "bb", "cc") mapFromKey("asUppercase") at("BB"))
t(try(list("a") mapFromKey("size")) error)
// loop control in the bodies that build lists: break ends the loop with what
// was built, continue skips the item, return leaves the method
t(list(1, 2, 3) map(v, if(v == 2, break); v))
t(list(1, 2, 3, 4) map(v, if(v == 3, continue); v))
t(list(1, 2, 3, 4) select(v, if(v == 3, break); true))
t(list(1, 2, 3, 4) select(v, if(v == 3, continue); true))
t(list(1, 2, 3, 4) selectInPlace(v, if(v == 2, break); false))
f := method(list(1, 2) detect(v, return "left"); "stayed"); t(f)
f := method(list(1, 2) select(v, return "left"); "stayed"); t(f)
f := method(list(1, 2) mapInPlace(v, return "left"); "stayed"); t(f)
f := method(list(1, 2) groupBy(v, return "left"); "stayed"); t(f)
f := method(list(1, 2) reduce(a, b, return "left"); "stayed"); t(f)
t(list(1, 2, 3) reduce(a, b, if(b == 2, continue); a + b))
t(list(1, 2, 3) reduce(a, b, if(b == 3, break); a + b))
// the body's names and assignments stay out of the caller
f := method(c := 0; list(1, 2) map(v, c = c + v); c); t(f)
g := method(c := 0; list(1, 2) foreach(v, c = c + v); c); t(g)
h := method(list(1, 2) map(zq, zq); zq); t(try(h) error)
t(list(1, 2) map(v, n := v * 2; n + 1))
// folding
t(list(4, 5, 6) reduce(*, 2))
t(list(4, 5, 6) reduce(a, b, a .. b, "x"))
t(list("a", "b") reduce(..))
t(try(list(1) reduce) error)
t(list(1, 2, 3) reverseReduce(-))
t(list(1, 2, 3) reverseReduce(-, 10))
t(list(1, 2, 3) reverseReduce(a, b, a * 10 + b))
t(list(1, 2, 3.5) sum)
t(list(1, 2, 4) average)
t(try(list() average) error)
t(list(3, 9, 2) max)
t(list(3, 9, 2) min)
t(list() max)
t(list("aa", "b", "ccc") min(size))
t(list("aa", "b", "ccc") max(size))
// sorting
t(list(list(2), list(1, 1), list(1)) sort)
t(list(9) < list(1, 1))
t(list("ccc", "a", "bb") sortInPlace(size))
t(list(1, 2, 3) sortInPlace(negate))
t(try(list(2, 1) sortBy(3)) error)
t(list(3, -4, 1, -2) sortByKey(abs))
t(list(3, -4, 1, -2) sortByKey(x, x * x))
s := list("bb", "a", "ccc") sortKey(size)
t(s sort)
t(s sort(>))
t(s sort(x, y, x > y))
// slices with steps; a zero step raises
l := list(0, 1, 2, 3, 4, 5)
t(l slice(0, 6, 2))
t(l slice(5, 0, -2))
t(l slice(4, 1))
t(l slice(2, 100))
t(try(l slice(0, 6, 0)) error)
a := list(0, 1, 2, 3, 4); a sliceInPlace(1, 4); t(a)
t(list(0, 1, 2, 3, 4) sliceInPlace(0, 5, 2))
c := list(0, 1, 2, 3, 4); t(c sliceInPlace(3, 1))
t(c)
// conversions
t(list(list("a", 1), list("b", 2)) asMap at("b"))
t(list() asMap type)
t(try(list(list(1, 2)) asMap) error)
m := list(1, "a", nil) asMessage
t(m arguments size)
t(m arguments at(1) cachedResult)
a := list(1, list(2)); b := a itemCopy
t(b)
t(b at(1) uniqueId == a at(1) uniqueId)
t(b proto isEmpty)
t(list(1.5, nil, list(2)) join("-"))
t(list("a", "b") join(3))
t(list(1, 2, 3) asSimpleString)
l := list(); 50 repeat(i, l append(i)); t(l asSimpleString)
t(list("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa") asSimpleString)
t(list("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa") asSimpleString)
s := list(nil, 1.5, "ab") asEncodedList
t(s size)
t(List fromEncodedList(s))
t(List fromEncodedList(list(0.1, 16777217) asEncodedList))
t(try(list(Object clone) asEncodedList) error)
t(try(List fromEncodedList(5)) error)
Lobby referenceIdForObject := method(o, 7)
Lobby objectForReferenceId := method(id, "ref" .. id)
t(List fromEncodedList(list(Object clone, 2) asEncodedList))
// asDecodedList keeps nils; damaged data raises instead of making a broken sequence
t(list(1, "a", nil, "héllo") asEncodedList asDecodedList)
t(try("junk" asDecodedList) error)
e := list("ab") asEncodedList asMutable
list(1, 2) foreach(i, bad := e clone; bad atPut(i, 9); t(try(List fromEncodedList(bad)) error))
t(try(List fromEncodedList(e exSlice(0, 7))) error)
// cursors
c := list(10, 20, 30) cursor
t(list(c type, c index, c value, c next, c next, c next, c value))
t(c insert(5))
t(c remove)
t(list(c previous, c index, c setIndex(0) previous))
// a list that contains itself
r := list(1); r append(r)
t(try(r flatten) error)
t(try(r asString) error)
p := list(1); p append(p); q := list(1); q append(q)
t(try(p == q) error)
t(try(p != q) error)
t(list(1, "a", nil) asMessage)
t(list("a", list("b\"c"), list()) asJson)
t(try(list(nil) asJson) error)
