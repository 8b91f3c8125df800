# The matches of a regex in a string, one at a time.
RegexMatches := Object clone do(
    regex := nil
    string := nil
    position := 0
    endPosition := 0
    _allowsEmpty := true
    _lastWasEmpty := false
    _subject := nil  # string prepared for the searches, at the first of them

    # a clone starts with its own copy of the state
    init := method(
        list("regex", "string", "position", "endPosition", "_allowsEmpty", "_lastWasEmpty", "_subject") foreach(n,
            self setSlot(n, self getSlot(n))
        )
    )

    setRegex := method(r,
        if(r isKindOf(Sequence), r = r asRegex)
        if(r isKindOf(Regex) not,
            Exception raise("The argument to setRegex must be either a Regex or a Sequence")
        )
        r captureCount
        self regex := r
        setPosition(0)
    )

    setString := method(s,
        if(s isKindOf(Sequence) not,
            Exception raise("argument 0 to method 'setString' must be a Sequence, not a '" .. s type .. "'")
        )
        self string := s asSymbol
        self _subject := nil
        self endPosition := string size
        setPosition(0)
    )

    setPosition := method(n,
        self position := n max(0) min(endPosition)
        self _lastWasEmpty := false
        self
    )

    setEndPosition := method(n,
        if(n isNil, n = string size)
        if(n isKindOf(Number) not,
            Exception raise("The argument to setEndPosition must be either a Number or nil")
        )
        self endPosition := n max(0) min(string size)
        self
    )

    allowEmptyMatches := method(self _allowsEmpty := true; self)
    disallowEmptyMatches := method(self _allowsEmpty := false; self)
    allowsEmptyMatches := method(_allowsEmpty)

    _step := method(anchored,
        if(position >= endPosition, return nil)
        if(_subject isNil, self _subject := regex _subject(string))
        o := regex _search(string, _subject, position, endPosition, anchored, _allowsEmpty not, _lastWasEmpty)
        if(o isNil, return nil)
        ranges := list
        for(i, 0, o size - 1, 2,
            ranges append(if(o at(i), Range clone setRange(o at(i), o at(i + 1)), nil))
        )
        self position := o at(1)
        self _lastWasEmpty := o at(0) == o at(1)
        RegexMatch clone setRegex(regex) setSubject(string) setRanges(ranges)
    )

    next := method(_step(false))
    anchored := method(_step(true))

    reset := method(setPosition(0))

    foreach := method(
        name := call argAt(0) name
        reset
        result := nil
        while(m := next,
            call sender setSlot(name, m)
            result = call evalArgAt(1)
        )
        result
    )

    map := method(
        reset
        out := list
        if(call argCount == 1,
            while(m := next, out append(m doMessage(call argAt(0), call sender)))
        ,
            name := call argAt(0) name
            while(m := next,
                call sender setSlot(name, m)
                out append(call evalArgAt(1))
            )
        )
        out
    )

    all := method(
        reset
        out := list
        while(m := next, out append(m))
        out
    )

    count := method(all size)
    last := method(all last)
    at := method(n, all at(n))
    asStrings := method(all map(string))
    asStringAt := method(n, m := at(n); if(m, m string, nil))

    foreachInterval := method(
        name := call argAt(0) name
        reset
        from := 0
        while(m := next,
            if(m start > from,
                call sender setSlot(name, string exSlice(from, m start))
                call evalArgAt(2)
            )
            call sender setSlot(name, m)
            call evalArgAt(1)
            from = m end
        )
        if(from < string size,
            call sender setSlot(name, string exSlice(from))
            call evalArgAt(2)
        )
        self
    )

    replace := method(
        name := call argAt(0) name
        reset
        pieces := list
        from := 0
        while(m := next,
            pieces append(string exSlice(from, m start))
            call sender setSlot(name, m)
            pieces append(call evalArgAt(1) asString)
            from = m end
        )
        pieces append(string exSlice(from))
        pieces join
    )

    replaceAllWith := method(template, replace(m, m expandTo(template)))

    splitString := method(
        reset
        pieces := list
        from := 0
        while(m := next,
            pieces append(string exSlice(from, m start))
            from = m end
        )
        pieces append(string exSlice(from))
    )
)
