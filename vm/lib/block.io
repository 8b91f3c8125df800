// Block methods written in Io.
Block justSerialized := method(stream, stream write(code, "\n"))

Block do(
    // Rebuilds a block's source: four spaces per level, statements on the
    // lines they were written on (a newline's `;` carries line 0), operators
    // infix, assignments as `x := v`, and an argument list that spanned lines
    // spread over lines again.
    Formatter := Object clone do(
        assignNames := Map clone atPut("setSlot", ":=") atPut("setSlotWithType", ":=") atPut("updateSlot", "=") atPut("newSlot", "::=")

        formatBlock := method(b,
            s := Sequence clone
            m := getSlot("b") message
            if(m and m label != "Command Line", s appendSeq("# ", m label, ":", m lineNumber asString, "\n"))
            s appendSeq("method(")
            getSlot("b") argumentNames foreach(n, s appendSeq(n, ", "))
            s appendSeq("\n    ")
            if(m, chain(s, m, 1), s appendSeq("nil"))
            s appendSeq("\n)")
            s asSymbol
        )

        indent := method(s, depth, s appendSeq("\n"); depth repeat(s appendSeq("    ")))

        // A chain made to loop back on itself is written up to the repeat.
        chain := method(s, m, depth,
            afterMessage := false
            seen := Map clone
            while(m and seen hasKey(m uniqueHexId) not,
                seen atPut(m uniqueHexId, true)
                if(m name == ";",
                    if(afterMessage and m next and seen hasKey(m next uniqueHexId) not,
                        if(m lineNumber == 0, indent(s, depth), s appendSeq("; "))
                    )
                    afterMessage = false
                ,
                    if(afterMessage, s appendSeq(" "))
                    one(s, m, depth)
                    afterMessage = true
                )
                m = m next
            )
            s
        )

        one := method(s, m, depth,
            args := m arguments
            op := assignNames at(m name)
            name := args first ?cachedResult
            if(op and args size == 2 and name isKindOf(Sequence) and args first next isNil,
                s appendSeq(name, " ", op, " ")
                return chain(s, args second, depth)
            )
            if(args size == 1 and OperatorTable operators hasKey(m name),
                s appendSeq(m name, " ")
                return chain(s, args first, depth)
            )
            s appendSeq(m name)
            if(args size > 0, arguments(s, m, depth))
            s
        )

        // Arguments that start on the message's line stay on it; from the
        // first that does not, each gets its own line, with `,` lines between.
        arguments := method(s, m, depth,
            args := m arguments
            spread := false
            s appendSeq("(")
            args foreach(i, a,
                if(spread not and a lineNumber != m lineNumber, spread = true)
                last := i == args size - 1
                if(spread,
                    indent(s, depth + 1)
                    chain(s, a, depth + 1)
                    if(last not, indent(s, depth); s appendSeq(","))
                ,
                    chain(s, a, depth)
                    if(last not, s appendSeq(", "))
                )
            )
            if(spread, indent(s, depth))
            s appendSeq(")")
        )
    )

    asString := method(Formatter formatBlock(getSlot("self")))
    print := method(write("\n", getSlot("self") asString, "\n"))
    println := getSlot("print")
)
