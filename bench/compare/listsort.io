n := System args at(1) asNumber
l := list()
seed := 42
for(i, 1, n, seed = (seed * 16807) % 2147483647; l append(seed))
l sortInPlace
writeln(l at(0), " ", l at(l size - 1), " ", l size)
