// Sequence methods written in Io, and Vector.
Sequence do(
    splitNoEmpties := method(
        self performWithArgList("split", call evalArgs) select(size > 0)
    )
    addEquals := getSlot("+=")
    alignLeftInPlace := method(width, padding,
        appendSeq(alignLeft(width, if(padding == nil, " ", padding)) exSlice(size))
    )
    asSimpleString := method("\"" .. self asMutable escape .. "\"")
    justSerialized := method(stream, stream write(asSimpleString))
    asFile := method(File with(self))
    asIoPath := method(self)
    asOSPath := method(self)
    itemCopy := method(asMutable)
    findNthSeq := method(aSeq, n,
        if(aSeq size == 0, return nil)
        i := nil
        from := 0
        n repeat(
            i = findSeq(aSeq, from)
            if(i == nil, return nil)
            from = i + aSeq size
        )
        i
    )
    makeFirstCharacterLowercase := method(
        if(size > 0, atPut(0, at(0) asCharacter asLowercase at(0)), false)
    )
    makeFirstCharacterUppercase := method(
        if(size > 0, atPut(0, at(0) asCharacter asUppercase at(0)), false)
    )
    orderedSplit := method(
        seps := call evalArgs
        if(seps size == 0, return list(self))
        pieces := list
        from := 0
        missing := 0
        seps foreach(sep,
            i := findSeq(sep, from)
            if(i == nil,
                missing = missing + 1
            ,
                pieces append(exSlice(from, i))
                missing repeat(pieces append(nil))
                missing = 0
                from = i + sep size
            )
        )
        last := exSlice(from)
        pieces append(if(last size == 0 and from == 0 and size == 0, nil, last))
        missing repeat(pieces append(nil))
        pieces
    )
    prependSeq := method(
        atInsertSeq(0, call evalArgs map(asString) join)
    )
    rootMeanSquare := method(meanSquare sqrt)
    set := method(
        call evalArgs foreach(i, v, atPut(i, v))
    )
    setX := method(v, atPut(0, v))
    setY := method(v, atPut(1, v))
    setZ := method(v, atPut(2, v))
    x := method(at(0))
    y := method(at(1))
    z := method(at(2))
    slicesBetween := method(startSeq, endSeq,
        out := list
        if(startSeq size + endSeq size == 0, return out)
        from := 0
        loop(
            s := findSeq(startSeq, from)
            if(s == nil, break)
            e := findSeq(endSeq, s + startSeq size)
            if(e == nil, break)
            out append(exSlice(s + startSeq size, e))
            from = e + endSeq size
        )
        out
    )
    validEncodings := list("ascii", "utf8", "ucs2", "ucs4", "number")
    validItemTypes := list("uint8", "uint16", "uint32", "uint64", "int8", "int16", "int32", "int64", "float32", "float64")
    whiteSpaceStrings := method(list(" ", "\t", "\n", "\r"))
    sequenceSets := Map clone do(
        codes := method(s, l := list; s foreach(c, l append(c)); l)
        atPut("lowercaseSequence", codes("abcdefghijklmnopqrstuvwxyz"))
        atPut("uppercaseSequence", codes("ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        atPut("digitSequence", codes("0123456789"))
    )
)

Vector := Sequence clone setItemType("float32") setEncoding("number")
Vector type := "Vector"
Object vector := method(
    v := Vector clone
    call evalArgs foreach(x, v append(x))
    v
)
