// The parser's operator table: edits change how code parsed later reads.
OperatorTable do(
    precedenceLevelCount := 32

    addOperator := method(name, precedence,
        operators atPut(name, if(precedence == nil, 0, precedence))
        self
    )

    addAssignOperator := method(name, messageName,
        assignOperators atPut(name, messageName)
        self
    )

    reverseAssignOperators := method(
        r := Map clone
        assignOperators foreach(k, v, r atPut(v, k))
        r
    )

    asString := method(
        s := self asSimpleString .. ":\nOperators\n"
        levels := Map clone
        operators foreach(k, v,
            key := v asString
            if(levels hasKey(key) not, levels atPut(key, list()))
            levels at(key) append(k)
        )
        levels keys map(asNumber) sort foreach(n,
            s = s .. "  " .. n asString alignLeft(4) .. levels at(n asString) sort join(" ") .. "\n"
        )
        s = s .. "\nAssign Operators\n"
        width := assignOperators keys map(size) max
        assignOperators keys sort foreach(k,
            s = s .. "  " .. k alignLeft(width + 1) .. assignOperators at(k) .. "\n"
        )
        s .. "\nTo add a new operator: OperatorTable addOperator(\"+\", 4) and implement the + message.\n" ..
            "To add a new assign operator: OperatorTable addAssignOperator(\"=\", \"updateSlot\") and implement the updateSlot message.\n"
    )
)
