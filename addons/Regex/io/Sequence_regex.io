Sequence do(
    asRegex := method(Regex with(self))
    matchesOfRegex := method(re, RegexMatches clone setString(self) setRegex(re asRegex))
    allMatchesOfRegex := method(re, matchesOfRegex(re) all)

    # an anchored match at 0 that covers the whole receiver
    matchesRegex := method(re,
        m := matchesOfRegex(re) anchored
        m != nil and m end == size
    )
    hasMatchOfRegex := method(re, matchesOfRegex(re) next != nil)

    findRegex := method(re, startIndex,
        matchesOfRegex(re) setPosition(if(startIndex, startIndex, 0)) next
    )

    splitAtRegex := method(re, matchesOfRegex(re) splitString)

    EscapeRegex := "[-*+?|.()\\[\\]{}\\\\^$]" asRegex
    escapeRegexChars := method(matchesOfRegex(EscapeRegex) replace(m, "\\" .. m string))
)
