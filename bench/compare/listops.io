n := System args at(1) asNumber
l := list()
for(i, 1, 30000, l append(i))
total := 0
for(r, 1, n,
    sq := l map(x, x * 2 + r)
    odd := sq select(x, x % 3 == 0)
    total = total + odd size)
writeln(total)
