n := System args at(1) asNumber
i := 0; s := 0
while(i < n, s = s + i * 2 % 7; i = i + 1)
writeln(s % 1000000)
