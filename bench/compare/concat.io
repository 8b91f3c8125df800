n := System args at(1) asNumber
s := ""
for(i, 1, n, s = s .. ("x" .. (i % 10)))
writeln(s size, " ", s exSlice(s size - 4))
