// Directory and Path over the natives of directory.cpp, and File's Io-level slots.
Protos Core Path := Object clone do(
    type := "Path"
    hasDriveLetters := list("windows", "cygwin", "mingw") detect(n, System platform asLowercase containsSeq(n)) != nil
    with := method(
        s := Sequence clone
        call evalArgs foreach(p, if(p != nil, s appendPathSeq(p)))
        s asSymbol
    )
    isPathAbsolute := method(p,
        if(p isKindOf(Sequence) not or p size == 0, return false)
        if(p beginsWithSeq("/"), return true)
        hasDriveLetters and (p beginsWithSeq("\\") or (p size > 1 and p at(1) == 58))
    )
    absolute := method(p, if(isPathAbsolute(p), p, with(Directory currentWorkingDirectory, p)))
    thisSourceFilePath := method(absolute(call message label))
)

File deprecatedWarning := method(old, new,
    writeln("Warning in ", call sender call message label, ": '", old, "' is deprecated.  Use '", new, "' instead.")
)

Directory do(
    deprecatedWarning := File getSlot("deprecatedWarning")
    with := method(p, self clone setPath(p))
    name := method(path lastPathComponent)
    localItems := method(items select(i, (i name == "." or i name == "..") not))
    size := method(items size)
    isAccessible := method(try(items) isNil)
    files := method(localItems select(type == "File"))
    directories := method(localItems select(type == "Directory"))
    fileNames := method(files map(name))
    fileNamed := method(n, File with(Path with(path, n)))
    directoryNamed := method(n, Directory with(Path with(path, n)))
    filesWithExtension := method(ext,
        if(ext beginsWithSeq(".") not, ext = "." .. ext)
        files select(name endsWithSeq(ext))
    )
    recursiveFilesOfTypes := method(suffixes,
        found := files select(f, suffixes detect(s, f name endsWithSeq(s)))
        directories select(isReal) foreach(d, found appendSeq(d recursiveFilesOfTypes(suffixes)))
        found
    )
    walk := method(
        body := call argAt(call argCount - 1)
        name := if(call argCount > 1, call argAt(0) name, nil)
        all := list()
        gather := block(d,
            items := d localItems
            all appendSeq(items)
            items foreach(i, if(i type == "Directory" and i isReal, gather call(i)))
        )
        gather call(self)
        all foreach(i,
            if(name, call sender setSlot(name, i); call sender doMessage(body), i doMessage(body, call sender))
        )
        nil
    )
    createIfAbsent := method(
        if(exists, return self)
        if(parentDirectory, parentDirectory createIfAbsent)
        create
        if(exists not, Exception raise("unable to create directory '" .. path .. "'"))
        self
    )
    // A link to a folder is not descended into: walking and removing stay
    // inside the tree, and a link cycle ends.
    isReal := method(File with(path) isLink not)
    remove := method(
        localItems foreach(i, if(i type == "Directory" and i isReal not, File with(i path) remove, i remove))
        File with(path) remove
        self
    )
    moveTo := method(p, File with(path) moveTo(p); setPath(p))
    parentDirectory := method(
        if(path == ".", return nil)
        i := path reverseFindSeq("/")
        Directory with(if(i == nil or i == 0, ".", path exSlice(0, i)))
    )
    ancestorDirectories := method(
        out := list()
        d := parentDirectory
        while(d, out prepend(d); d = d parentDirectory)
        out
    )
    accessibleAncestors := method(ancestorDirectories select(isAccessible))
    folders := method(deprecatedWarning("folders", "directories()"); directories)
    folderNamed := method(n, deprecatedWarning("folderNamed", "directoryNamed(name)"); directoryNamed(n))
    createFileNamed := method(n, deprecatedWarning("createFileNamed", "fileNamed(name) create"); fileNamed(n))
    folderNamedCreateIfAbsent := method(n,
        deprecatedWarning("folderNamedCreateIfAbsent", "createSubdirectory(name)")
        createSubdirectory(n)
    )
    parents := method(deprecatedWarning("parents", "ancestorDirectories"); ancestorDirectories)
    accessibleParents := method(deprecatedWarning("accessibleParents", "accessibleAncestors"); accessibleAncestors)
)

File do(
    containingDirectory := method(deprecatedWarning("containingDirectory", "parentDirectory"); parentDirectory)
    setStreamDestination := method(d, self streamDestination := d; self)
    startStreaming := method(streamTo(streamDestination))
    // Other coroutines run after each chunk unless noYield is given.
    streamTo := method(dest, noYield,
        open
        while(chunk := readBufferOfLength(streamReadSize),
            if(dest isKindOf(Sequence), dest appendSeq(chunk), dest write(chunk))
            if(noYield not, yield)
        )
        nil
    )
    streamToWithoutYielding := method(dest, streamTo(dest, true))
    copyToPath := method(dest, noYield,
        from := File with(path) openForReading
        to := File with(dest) openForWriting
        from streamTo(to, noYield)
        from close
        to close
        self
    )
    copyToPathWithoutYielding := method(dest, copyToPath(dest, true))
    foreach := method(
        body := call argAt(call argCount - 1)
        byteName := call argAt(call argCount - 2) name
        indexName := if(call argCount > 2, call argAt(0) name, nil)
        i := 0
        r := nil
        while(b := readBufferOfLength(1),
            if(indexName, call sender setSlot(indexName, i))
            i = i + 1
            call sender setSlot(byteName, b at(0))
            r = call sender doMessage(body)
        )
        r
    )
    foreachLine := method(
        if(isOpen not, Exception raise("file '" .. path .. "' not yet open"))
        body := call argAt(call argCount - 1)
        lineName := call argAt(call argCount - 2) name
        indexName := if(call argCount > 2, call argAt(0) name, nil)
        i := 0
        r := nil
        while(l := readLine,
            if(indexName, call sender setSlot(indexName, i))
            i = i + 1
            call sender setSlot(lineName, l)
            r = call sender doMessage(body)
        )
        r
    )
)

Sequence asFile := method(File with(self))
