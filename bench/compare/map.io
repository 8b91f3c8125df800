n := System args at(1) asNumber
m := Map clone
for(i, 1, n, m atPut("key" .. i, i))
s := 0
for(i, 1, n, s = s + m at("key" .. i))
writeln(m size, " ", s % 1000000)
