// Changing the item width never drops bytes: zero bytes complete the last item.
show := method(label, s, writeln(label, " => ", s size, " items, ", s sizeInBytes, " bytes"))
x := "abcdefg" asMutable
show("int16", x setItemType("int16"))
show("back to uint8", x setItemType("uint8"))
writeln("  last bytes: ", x at(6) asCharacter, " ", x at(7))
list("uint16", "int32", "float32", "float64", "uint64") foreach(t,
    show(t, "abcdefg" asMutable setItemType(t)))
writeln("float64 at(0) => ", "abcdefg" asMutable setItemType("float64") at(0))
list("ascii", "ucs2", "ucs4", "utf8", "number") foreach(e,
    show(e, "abc" asMutable setEncoding(e)))
y := "abc" asMutable setEncoding("ucs4") setEncoding("ascii")
writeln("ucs4 and back => ", y sizeInBytes, " ", y exSlice(0, 3))
z := "ab" asMutable setItemType("float64") setItemType("uint8")
writeln("through float64 => ", z size, " ", z exSlice(0, 2))
