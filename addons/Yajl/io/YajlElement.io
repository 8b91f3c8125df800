# The parser's events build plain values: Lists, Maps, Sequences, Numbers,
# true, false and nil.
Yajl do(
    init := method(
        self root := List clone
        self stack := list(root)
        self mapKey := nil
    )

    addValue := method(v,
        if(mapKey != nil,
            stack last atPut(mapKey, v)
            self mapKey := nil
        ,
            stack last append(v)
        )
        self
    )
    addMapKey := method(k, self mapKey := k; self)
    startArray := method(v := List clone; addValue(v); push(v))
    startMap := method(v := Map clone; addValue(v); push(v))
    endArray := method(pop)
    endMap := method(pop)

    push := method(v, stack append(v); self)
    pop := method(stack pop; self)
    indent := method("\t" repeated(stack size - 1))

    # a mutable copy without the characters of code 0 to 31
    cleanSeq := method(seq,
        out := seq asMutable
        for(c, 0, 31, out removeSeq(c asCharacter))
        out
    )

    # The value of a JSON text, or the Error that parsing it answers. The
    # text goes to YAJL as it is (asMutable fails first for a non-Sequence).
    parseJson := method(text,
        if(text isKindOf(Error), Exception raise(text message))
        r := self clone parse(text asMutable)
        if(r isKindOf(Error), r, r root first)
    )
)
Yajl init

Sequence asJson := method(YajlGen clone pushString(self) generate)
# JSON has no inf or nan
Number asJson := method(
    if(isNan or (abs == 1/0), Exception raise("Number asJson: " .. self .. " has no JSON form"))
    asString
)
true asJson := "true"
false asJson := "false"
nil asJson := "null"
List asJson := method("[" .. map(asJson) join(", ") .. "]")
Map asJson := method("{" .. keys map(k, k asJson .. ":" .. at(k) asJson) join(",") .. "}")
