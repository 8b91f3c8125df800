// `..` answers the one Symbol of its text, short or long, ascii or not,
// also after symbols of other texts have been collected.
same := method(a, b, a uniqueId == b uniqueId)
long := "x" repeated(300)
wide := "é" repeated(200)
cases := list(
    list("short", "ab" .. "cd", "abcd"),
    list("long", long .. "y", (long asMutable appendSeq("y")) asSymbol),
    list("long from a buffer", long asMutable .. "y", long .. "y"),
    list("long non-ascii", wide .. "z", (wide asMutable appendSeq("z")) asSymbol),
    list("long number argument", long .. 42, long .. "42")
)
cases foreach(c,
    r := c at(1)
    writeln(c at(0), ": ", same(r, c at(2)), " ", r isSymbol, " ", r size))
// many long symbols made and dropped; those kept stay findable
kept := list()
for(i, 1, 300, t := long .. i; if(i % 50 == 0, kept append(t)))
Collector collect
writeln("kept: ", kept map(t, same(t, long .. t exSlice(300))) unique)
writeln("remade: ", same(long .. 7, long .. "7"), " ", (long .. 7) exSlice(299))
