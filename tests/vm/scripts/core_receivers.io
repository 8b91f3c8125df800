// Native methods refuse receivers that only inherit from their proto.
list(list(List, "size"), list(Map, "keys"), list(Sequence, "size"), list(Number, "sqrt"),
    list(Block, "code"), list(Message, "name"), list(Call, "argCount"), list(Date, "year"),
    list(File, "path")) foreach(pair,
    o := Object clone setProto(pair first)
    try(o perform(pair last)) error println)
// a clone of the proto itself is fine
writeln(List clone size, " ", Map clone keys, " ", Sequence clone size, " ", Message clone name size, " ", Call clone argCount)
