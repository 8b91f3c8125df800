// Encoded lists: the layout of each kind of item, and decoding back.
case := method(label, b,
    e := try(r := b call)
    writeln(label, " => ", if(e, "raised: " .. e error, r))
)
case("nil and a Number", block(list(nil, 2) asEncodedList asHex))
case("a Sequence", block(list("ab") asEncodedList asHex))
case("sizes", block(list(list(1, nil), list(), list("abc", 0.5)) map(l, l asEncodedList size)))
case("encoding", block(list(1) asEncodedList encoding))
case("round trips", block(list(list(1, "test", nil, "foo", 3), list(nil, nil, 2), list(2, nil), list(nil), list()) map(l, l asEncodedList asDecodedList)))
case("typed sequences", block(d := List fromEncodedList(list("é", vector(1.5, 2)) asEncodedList); list(d, d map(encoding), d map(itemType))))
case("cut short", block(list(1, "ab") asEncodedList exSlice(0, -1) asDecodedList))
case("unknown kind", block("\tab" asDecodedList))
