// Native methods refuse receivers that only inherit from their proto.
list(list(List, "size"), list(Map, "keys"), list(Sequence, "size"), list(Number, "sqrt"),
    list(Block, "code"), list(Message, "name"), list(Call, "argCount"), list(Date, "year"),
    list(File, "path")) foreach(pair,
    o := Object clone setProto(pair first)
    try(o perform(pair last)) error println)
// a clone of the proto itself is fine
writeln(List clone size, " ", Map clone keys, " ", Sequence clone size, " ", Message clone name size, " ", Call clone argCount)
// natives that never read their receiver check it too
list(list(Number, "floatMax"), list(Number, "integerMin"), list(Coroutine, "currentCoroutine"),
    list(WeakLink, "link"), list(Date, "clock"), list(Directory, "currentWorkingDirectory")) foreach(pair,
    o := Object clone
    o f := pair first getSlot(pair last)
    try(o f) error println)
o := Object clone; o f := List getSlot("fromEncodedList"); writeln(try(o f(list(1) asEncodedList)) error)
writeln(Number floatMax > 0, " ", Coroutine currentCoroutine == currentCoro, " ", Date clock >= 0, " ",
    Directory currentWorkingDirectory size > 0, " ", WeakLink clone setLink(o) link == o)
