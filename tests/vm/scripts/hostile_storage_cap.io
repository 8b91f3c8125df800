// Storage outside the object cells counts against IO_MAX_HEAP (the .env
// file sets it): each growth below raises a catchable exception instead of
// growing past the cap, and the VM goes on once the data is dropped.
piece := list(); for(i, 1, 1000, piece append(i))
keys := list(); values := list(); for(i, 1, 5000, keys append(i asString); values append(i))
cases := list(
    block(s := "ab" asMutable; loop(s appendSeq(s))),
    block(s := "ab"; loop(s = s .. s)),
    block(s := "ab" asMutable; loop(s replaceSeq("a", "aa"))),
    block(s := "ab" asMutable; loop(s append(1))),
    block(l := list(1); loop(l append(1))),
    block(l := list(); loop(l appendSeq(piece))),
    block(maps := list(); loop(maps append(Map clone addKeysAndValues(keys, values)))),
    block(r := "b" repeated(2e8)),
    block(r := list() setSize(1e8))
)
cases foreach(i, c,
    e := try(c call)
    writeln(i, ": ", if(e, e error, "no exception"))
    e = nil
    Collector collect
    writeln(i, ": after ", list(1, 2) map(x, x * 2), " ", ("ab" .. "cd") size))
