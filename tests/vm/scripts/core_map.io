// Map: keys in insertion order, removal, iteration, conversion.
m := Map clone
m atPut("a", 1) atPut("b", 2) atPut("c", 3)
writeln(m size, " ", m at("b"), " ", m at("z"), " ", m at("z", 0), " ", m hasKey("a"), " ", m hasKey("z"), " ", m hasValue(3), " ", m hasValue(9))
writeln(m keys, " ", m values, " ", m isEmpty, " ", Map clone isEmpty)
m atPut("a", 10)
m removeAt("b") removeAt("nothing")
writeln(m keys, " ", m values, " ", m size)
m atPut("b", 22)
writeln(m keys, " ", m atIfAbsentPut("d", 4), " ", m atIfAbsentPut("d", 5), " ", m at("d"))
r := list
m foreach(k, v, r append(k .. "=" .. v))
m foreach(v, r append(v))
r println
writeln(m map(k, v, k .. v), " ", m select(k, v, v > 5) keys, " ", m select(k, v, k == "c") type)
m asList println
o := m asObject
writeln(o a, " ", o c, " ", o slotNames sort)
// break and continue inside foreach
r = list
m foreach(k, v, if(k == "c", continue); if(k == "d", break); r append(k))
r println
// a clone copies the items; the two maps then differ
c := m clone
c atPut("e", 5) removeAt("a")
writeln(m keys, " ", c keys)
m removeAll
writeln(m size, " ", m keys, " ", c size)
// many removals keep the order of the rest
big := Map clone
for(i, 1, 100, big atPut("k" .. i, i))
for(i, 1, 100, if(i % 10 != 0, big removeAt("k" .. i)))
big atPut("k5", 5)
writeln(big size, " ", big keys, " ", big values sum)
for(i, 1, 100, big removeAt("k" .. i))
writeln(big size, " ", big keys)
try(m atPut(1, 2)) error println
writeln("[", try(m foreach(x)) error, "]")

// A table of cases: each line prints its value.
t := method(writeln(call evalArgAt(0)))
m := Map clone addKeysAndValues(list("a", "b"), list(1))
t(m keys sort)
t(m at("b"))
t(try(Map clone addKeysAndValues(list(1), list(2))) error)
m := Map clone atPut("a", 1) atPut("n", nil)
t(m at("zz", 7))
t(m at("n", 7))
t(try(m at(1)) error)
t(m atPut("k" asMutable, 9) at("k"))
t(try(m atPut(3, 1)) error)
t(try(m hasKey(1)) error)
t(Map clone atPut("a", nil) isNotEmpty)
t(Map clone isNotEmpty)
// foreach answers nil; loop control acts on the loop
m := Map clone atPut("a", 1) atPut("b", 2) atPut("c", 3)
t(m foreach(v, v * 10))
r := list; m foreach(k, v, if(v == 2, continue); r append(k)); t(r)
r := list; m foreach(k, v, if(v == 2, break); r append(k)); t(r)
f := method(m foreach(k, v, if(v == 2, return k)); "none"); t(f)
// map takes (key, value, body) only
t(m map(k, v, k .. v))
t(try(m map(v, v * 10)) error)
t(m map(k, v, if(v == 2, continue); v))
t(m map(k, v, if(v == 2, break); v))
f := method(m map(k, v, if(v == 2, return "x")); "none"); t(f)
// select and detect: (body), (key, body), (key, value, body)
t(m select(k, v, v > 1) keys)
t(m select(k, k != "a") keys)
t(m select(true) size)
t(m detect(k, v, v > 2))
t(m detect(k, k == "b"))
t(m detect(k, v, v > 5))
t(Map clone detect(k, v, true))
t(try(m select) error)
// merging and reversing
a := Map clone atPut("a", 1) atPut("b", 2)
c := a merge(Map clone atPut("b", 20) atPut("c", 30))
t(c asList)
t(a asList)
t(a mergeInPlace(Map clone atPut("b", 20)) asList)
t(try(a merge(list(1))) error)
t(Map clone atPut("a", "x") atPut("b", "y") reverseMap at("x"))
t(Map clone atPut("a", "x") atPut("b", "x") reverseMap size)
t(try(Map clone atPut("a", 1) reverseMap) error)
// with: pairs from the arguments, an odd last key gets nil
t(Map with("a", 1, "b", 2) keys)
t(Map with("a") size)
t(Map with("a") hasKey("a"))
t(try(Map with(1, 2)) error)
t(m with("z", 0) keys)
t(Map with("k", "v", "l", list("x")) asJson)
t(Map clone asJson)
t(try(Map with("t", true) asJson) error)
t(Map hasLocalSlot("asString"))
