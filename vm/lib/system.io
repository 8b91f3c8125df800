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

// Times blocks and native methods while switched on; profile is native.
Profiler do(
    // natives switch last on and first off, so the switching runs untimed
    setProfiling := method(on,
        CFunction setProfilerOn(false)
        Block setProfilerOn(on)
        CFunction setProfilerOn(on)
        self
    )
    start := method(reset; setProfiling(true))
    stop := method(setProfiling(false))
    show := method(
        timed := timedObjects sortInPlaceBy(block(a, b, getSlot("a") profilerTime > getSlot("b") profilerTime))
        writeln("\nProfile:")
        if(timed isEmpty,
            writeln("  sample size to small")
        ,
            least := timed first profilerTime / 100
            timed foreach(o, if(getSlot("o") profilerTime >= least, getSlot("o") printProfile))
        )
        writeln
        nil
    )
)

// Called for every message a coroutine sends while its message debugging is
// on, with the message in `message`.
Debugger := Object clone do(
    message := nil
    messageCoroutine := nil
    debuggerCoroutine := method(
        c := Coroutine clone setRunTarget(self) setRunLocals(self) setRunMessage(Message clone setName("start"))
        self setSlot("debuggerCoroutine", c)
        c
    )
    start := method(
        loop(
            vmWillSendMessage
            messageCoroutine ?resume
        )
    )
    vmWillSendMessage := method(writeln("Debugger vmWillSendMessage(", message name, ")"))
)
