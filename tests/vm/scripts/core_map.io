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
writeln(m map(k, v, k .. v), " ", m map(v, v * 2), " ", m select(k, v, v > 5) keys, " ", m select(k, v, k == "c") type)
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
try(m foreach(x)) error println
