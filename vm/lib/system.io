// System's slots written in Io, and the do-family's relatives of doFile.
System do(
    ioPath := method(installPrefix .. "/lib/io")

    // --name=value options as a Map; other arguments, in order, as a List
    // under the key "".
    getOptions := method(args,
        options := Map clone
        plain := list()
        args foreach(arg,
            if(arg beginsWithSeq("--"),
                option := arg exSlice(2)
                eq := option findSeq("=")
                if(eq,
                    options atPut(option exSlice(0, eq), option exSlice(eq + 1))
                ,
                    options atPut(option, "")
                )
            ,
                plain append(arg)
            )
        )
        if(plain size > 0, options atPut("", plain))
        options
    )

    userInterruptHandler := method(
        writeln("\n  Interrupted")
        System exit(1)
    )
)

Object do(
    isLaunchScript := method(call message label == System launchScript)

    doRelativeFile := method(path,
        label := call message label
        dir := if(label containsSeq("/"), label exSlice(0, label reverseFindSeq("/") + 1), "")
        self doFile(if(path beginsWithSeq("/"), path, dir .. path))
    )
    relativeDoFile := getSlot("doRelativeFile")

    lexicalDo := method(
        context := call sender
        self appendProto(context)
        e := try(r := self doMessage(call argAt(0)))
        self removeProto(context)
        if(e, e pass)
        self
    )
)
