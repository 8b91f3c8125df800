n := System args at(1) asNumber
caught := 0
for(i, 1, n, e := try(Exception raise("bad " .. i)); if(e, caught = caught + 1))
writeln(caught)
