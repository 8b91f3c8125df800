# Regex on wide and UTF-8 text: characters match, positions count the
# subject's items (characters of a wide Sequence, bytes of an 8-bit one).
Regex  # naming it loads it, and the Sequence methods with it
list(
    list("café au lait", "[a-z]+"),
    list("naïve café", "\\w+"),
    list("x😀y", "."),
    list("é", "é"),
    list("aé b" asUTF8, "."),
    list("aé b" asUTF8, "b")
) foreach(c,
    ms := c at(0) allMatchesOfRegex(c at(1))
    list(ms map(string), ms map(start)) println
)
m := "día de café" findRegex("(caf)(é)")
list(m start, m end, m startOf(2), m prefix, m postfix) println
"ça va" splitAtRegex("\\s") println
"ÉCOLE" matchesRegex("école" asRegex caseless) println

# a subject that is not UTF-8 matches where it can and never raises
bytes := Sequence clone append(0xff) append(97) append(0xc3)
list(bytes allMatchesOfRegex("a") map(start), bytes allMatchesOfRegex("x*") size) println
# positions inside a UTF-8 character move to a character's start
list("éa" asUTF8 matchesOfRegex("a") setPosition(1) next start,
     "aé" asUTF8 matchesOfRegex(".") setEndPosition(2) asStrings) println

# every group has an entry, taking part or not
m := "37x" findRegex("(\\d+)(y)?(z)?")
list(m captures, m size, m ranges map(r, if(r, r last, nil)), m at(2), m startOf(3)) println

# a clone keeps the pattern and the flags
r := "x" asRegex caseless multiline
list(r clone isCaseless, r clone isMultiline, r clone pattern) println
list(r notCaseless isCaseless, r isCaseless) println

# a clone of an iterator goes on from where it was, on its own
ms := "a1b2c3" matchesOfRegex("\\d")
ms next
c := ms clone
list(c next string, ms next string, c position, ms position) println

# allowsEmptyMatches says what is so
ms := "abc" matchesOfRegex("x*")
list(ms allowsEmptyMatches, ms disallowEmptyMatches allowsEmptyMatches, ms allowEmptyMatches allowsEmptyMatches) println

# escapeRegexChars escapes every special character, ^ and $ too
s := "[x]{2}^$.*+?|()\\-"
list(s escapeRegexChars, s matchesRegex(s escapeRegexChars)) println

# errors
list(
    try("(" asRegex captureCount) error,
    try("[a" asRegex captureCount) error,
    try(Regex with(nil)) error,
    try(Regex with("a", "b")) error,
    try(RegexMatches clone setRegex(list)) error,
    try(Object clone do(c := Regex getSlot("captureCount")) c) error
) foreach(println)

# a match kept across collections keeps its subject and groups
keep := "key=value" findRegex("(\\w+)=(\\w+)")
r := nil; 3 repeat(Collector collect)
list(keep captures, keep regex, keep subject) println
