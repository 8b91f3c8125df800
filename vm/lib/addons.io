// Addons: a folder Name/ under one of AddonLoader searchPaths, holding
// depends, protos, io/*.io and _build/dll/libIoName.so, whose init function
// IoNameInit(context) puts its protos on the context. Loaded on first use of
// a name it defines (Importer's FolderImporter asks AddonLoader).
DynLib do(
    newSlot("path", "")
    newSlot("initFuncName", nil)
    newSlot("freeFuncName", nil)
)

Addon := Object clone do(
    newSlot("name", nil)
    newSlot("rootPath", nil)

    platform := method(System platform asLowercase)
    dllSuffix := method(
        p := platform
        if(list("cygwin", "mingw", "windows") detect(w, p containsSeq(w)), return "dll")
        if(p containsSeq("darwin"), "dylib", "so")
    )
    dllName := method("libIo" .. name .. "." .. dllSuffix)
    addonPath := method(rootPath .. "/" .. name)
    dllPath := method(addonPath .. "/_build/dll/" .. dllName)
    sourcePath := method(addonPath .. "/source")
    ioFilesPath := method(addonPath .. "/io")
    exists := method(Directory with(addonPath) exists)

    // The words of one of the addon's files, split at any whitespace; none
    // when it is missing.
    wordsOfFile := method(fileName,
        f := File with(addonPath .. "/" .. fileName)
        if(f exists, f contents split, list())
    )
    dependencies := method(wordsOfFile("depends"))
    addonProtos := method(wordsOfFile("protos"))
    ioFiles := method(
        d := Directory with(ioFilesPath)
        if(d exists, d files select(name endsWithSeq(".io")) sortBy(block(a, b, a name < b name)), list())
    )

    loadDependencies := method(
        dependencies foreach(d, if(Lobby getSlot(d) == nil, AddonLoader loadAddonNamed(d)))
    )

    // Without a library, a source folder of more than one entry is code
    // that was not built.
    checkCompiled := method(
        s := Directory with(sourcePath)
        if(s exists and s localItems size > 1,
            Exception raise("Failed to load Addon " .. name .. " - it appears that the addon exists but was not compiled. You might try running 'make " .. name .. "' in the Io source folder.")
        )
    )

    load := method(
        Importer addSearchPath(ioFilesPath)
        e := try(
            loadDependencies
            context := Object clone
            Protos Addons setSlot(name, context)
            Protos appendProto(context)
            if(File with(dllPath) exists,
                // kept: the library's code serves the protos it made
                self dynLib := DynLib clone open(dllPath)
                dynLib call("Io" .. name .. "Init", context)
            ,
                checkCompiled
            )
            ioFiles foreach(f, context doFile(f path))
        )
        Importer removeSearchPath(ioFilesPath)
        if(e, e pass)
        Lobby getSlot(name)
    )
)

AddonLoader do(
    appendSearchPath := method(path,
        if(searchPaths contains(path) not, searchPaths append(path))
        self
    )
    // Every folder of the search paths, found once and then kept.
    addons := method(
        found := list()
        searchPaths foreach(dir,
            d := Directory with(dir)
            if(d exists,
                d directories map(name) sort foreach(n, found append(Addon clone setName(n) setRootPath(dir)))
            )
        )
        self addons := found
        found
    )
    addonFor := method(name,
        addons detect(a, a name == name) ifNilEval(addons detect(a, a addonProtos contains(name)))
    )
    hasAddonNamed := method(name, addonFor(name) != nil)

    // Names of the addons being loaded: an addon that a dependency of its
    // own depends on again is not loaded a second time (a cycle ends there).
    loading := list()
    loadAddonNamed := method(name,
        addon := addonFor(name)
        if(addon isNil or loading contains(addon name), return nil)
        loading append(addon name)
        e := try(addon load)
        loading remove(addon name)
        if(e, e pass)
        Lobby getSlot(name)
    )
)
