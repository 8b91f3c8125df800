Regex do(
    asRegex := method(self)

    matchesIn := method(aString, RegexMatches clone setRegex(self) setString(aString))

    # entry i names group i, or is nil
    nameTable := method(
        table := list setSize(captureCount + 1)
        namedCaptures foreach(name, index, table atPut(index, name))
        table
    )

    names := method(nameTable select(isNil not))

    _flags := method(
        if(pattern isEmpty, return list)
        list("caseless", "dotAll", "extended", "multiline") select(f,
            self perform("is" .. f asCapitalized)
        )
    )

    asString := method(
        if(pattern isEmpty, return resend)
        (list("\"" .. pattern .. "\" asRegex") appendSeq(_flags)) join(" ")
    )
)
