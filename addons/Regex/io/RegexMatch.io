# One match: its regex, its subject, and a Range (or nil) per group.
RegexMatch := Object clone do(
    regex ::= nil
    subject ::= nil
    ranges ::= nil

    captures := method(
        self captures := ranges map(r, if(r, subject exSlice(r first, r last), nil))
    )
    size := method(captures size)
    string := method(captures first)

    indexOf := method(name, if(name isKindOf(Number), name, regex namedCaptures at(name)))
    nameOf := method(index, regex nameTable at(index))
    names := method(regex names)

    at := method(indexOrName,
        i := indexOf(indexOrName)
        if(i, captures at(i), nil)
    )

    range := method(ranges first)
    start := method(range first)
    end := method(range last)
    rangeOf := method(i, j := indexOf(i); if(j, ranges at(j), nil))
    startOf := method(i, r := rangeOf(i); if(r, r first, nil))
    endOf := method(i, r := rangeOf(i); if(r, r last, nil))

    prefix := method(subject exSlice(0, start))
    postfix := method(subject exSlice(end))
    sizeInChars := method(string size)

    slice := method(captures performWithArgList("slice", call evalArgs))
    foreach := method(call delegateTo(captures))
    map := method(call delegateTo(captures))
    select := method(call delegateTo(captures))

    _ExpansionRegex := Regex with("\\$(?:(\\d+)|\\{(\\w+)\\})")

    # $N is capture N, ${name} a named one; a missing capture is empty
    expandTo := method(template,
        template matchesOfRegex(_ExpansionRegex) replace(m,
            c := if(m at(1), at(m at(1) asNumber), at(m at(2)))
            if(c, c, "")
        )
    )

    asString := method(
        if(regex isNil, return resend)
        "RegexMatch: \"" .. string .. "\""
    )
)
