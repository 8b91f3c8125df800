n := System args at(1) asNumber
parts := list()
for(i, 1, n, parts append("w" .. i))
text := parts join(",")
back := text split(",")
b := "" asMutable
back foreach(w, b appendSeq(w))
writeln(back size, " ", b size)
