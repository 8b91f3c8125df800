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
writeln(u reverse, " ", u unique, " ", list(1, list(2, list(3)), 4) flatten, " ", u itemCopy == u, " ", u slice(1, 3), " ", u slice(-2))
writeln(list(1, "a", 2) join(", "), " ", list("x", "y") join, " ", list join("-"), "|")
list(1, 2) asString type println
try(list(1, "a") sum) error println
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
