// The xUnit-style test framework: UnitTest cases, TestRunner and the
// collectors that run every case of a file or every *Test.io of a folder.
Protos Core do(
    RunnerMixIn := Object clone do(
        run := method(TestRunner clone run(prepare))
    )

    UnitTest := Object clone prependProto(RunnerMixIn) do(
        setUp := method(nil)
        tearDown := method(nil)

        testSlotNames := method(
            lineOf := block(n, v := self getSlot(n); if(getSlot("v") type == "Block", getSlot("v") message, nil) lineNumber)
            self slotNames select(beginsWithSeq("test")) sortBy(block(a, b, lineOf call(a) < lineOf call(b)))
        )
        prepare := method(Map clone atPut(self type, testSlotNames))

        // Text of argument i of message m, "nil" when it has none.
        argCode := method(m, i, a := m argAt(i); if(a, a code, "nil"))
        showValue := method(v, if(v isKindOf(Sequence), "\"" .. v .. "\"", v asSimpleString))
        failComparing := method(m, op, a, b,
            fail("`" .. argCode(m, 0) .. " " .. op .. " " .. argCode(m, 1) .. "` --> `" .. a .. " " .. op .. " " .. b .. "`")
        )

        fail := method(text, Exception raise(if(text, text, "fail")))
        assertEquals := method(a, b, m,
            if(a != b, failComparing(if(m, m, call message), "!=", showValue(a), showValue(b)), false)
        )
        assertNotEquals := method(a, b, m,
            if(a == b, failComparing(if(m, m, call message), "==", showValue(a), showValue(b)), false)
        )
        assertNil := method(a, assertEquals(a, nil, call message))
        assertNotNil := method(a, assertNotEquals(a, nil, call message))
        assertTrue := method(a, assertEquals(a, true, call message))
        assertFalse := method(a, assertEquals(a, false, call message))
        assertSame := method(a, b,
            ids := list(a, b) map(v, "\"" .. v uniqueId asString .. "\"")
            if(a uniqueId != b uniqueId, failComparing(call message, "!=", ids first, ids last), false)
        )
        assertNotSame := method(a, b,
            ids := list(a, b) map(v, "\"" .. v uniqueId asString .. "\"")
            if(a uniqueId == b uniqueId, failComparing(call message, "==", ids first, ids last), false)
        )
        assertEqualsWithinDelta := method(expected, actual, delta,
            if((expected - actual) abs > delta,
                fail(expected asString .. " expected, but was " .. actual asString .. " (allowed delta: " .. delta asString .. ")"),
                false)
        )
        assertRaisesException := method(
            e := try(call evalArgAt(0))
            if(e, e, fail("`" .. argCode(call message, 0) .. "` should have raised Exception"))
        )
        knownBug := method(fail("`" .. argCode(call message, 0) .. "` is a known bug"))
    )

    TestRunner := Object clone do(
        width := 70
        init := method(
            self cases := nil
            self exceptions := list()
            self runtime := 0
        )
        setWidth := method(w, self width := w; self)
        linebreak := method(
            if(self hasSlot("dots") not, self dots := 0)
            self dots = dots + 1
            if(dots % width == 0, write("\n"))
        )
        success := method(write("."); linebreak)
        error := method(name, e, exceptions append(list(name, e)); write("E"); linebreak)
        testCount := method(n := 0; cases values foreach(l, n = n + l size); n)
        name := method(
            if(cases size == 1, return cases keys first)
            if(cases size == 0, return "")
            script := System args first
            if(script isNil, return "")
            script = script lastPathComponent
            dot := script reverseFindSeq(".")
            if(dot, script exSlice(0, dot), script)
        )
        run := method(testMap,
            self cases := testMap
            self runtime := Date secondsToRun(
                testMap keys foreach(caseName,
                    case := Lobby getSlot(caseName)
                    testMap at(caseName) foreach(t,
                        case setUp
                        e := try(case perform(t))
                        if(e, error(caseName .. " " .. t, e), success)
                        case tearDown
                    )
                )
            )
            printExceptions
            printSummary
        )
        printExceptions := method(
            write("\n")
            exceptions foreach(f,
                writeln("=" repeated(width))
                writeln("FAIL: ", f first)
                writeln("-" repeated(width))
                f last showStack
            )
        )
        printSummary := method(
            writeln("-" repeated(width))
            n := testCount
            writeln("Ran ", n, " test", if(n == 1, "", "s"), " in ", runtime, "s")
            writeln
            status := if(exceptions size > 0, "FAILED (failures " .. exceptions size .. ")", "OK")
            runner := name
            pad := width - status size - runner size
            line := status .. if(pad > 0, " " repeated(pad), "") .. runner .. "\n"
            write(line, "\n")
            line
        )
    )

    FileCollector := Object clone prependProto(RunnerMixIn) do(
        prepare := method(
            found := Map clone
            Lobby slotNames sort foreach(n,
                v := Lobby getSlot(n)
                if(getSlot("v") type != "Block" and getSlot("v") isKindOf(UnitTest),
                    v prepare foreach(k, tests, found atPut(k, tests))
                )
            )
            found
        )
    )

    DirectoryCollector := Object clone prependProto(RunnerMixIn) do(
        path := method(
            if(System getSlot("launchPath"), return System launchPath)
            script := System args first
            folder := if(script, File with(script) parentDirectory path, "")
            if(folder size == 0, ".", folder)
        )
        setPath := method(p, self path := p; self)
        with := method(p, self clone setPath(p))
        testFiles := method(Directory with(path) files select(name endsWithSeq("Test.io")) sortBy(block(a, b, a name < b name)))
        prepare := method(
            testFiles foreach(f, Lobby doFile(f path))
            FileCollector prepare
        )
        // A folder run with failures makes the program end with status 1.
        run := method(
            r := TestRunner clone
            line := r run(prepare)
            if(r exceptions size > 0, System _setExitResult(1))
            line
        )
    )
    TestSuite := DirectoryCollector
)
