// The importers behind Importer: source files from the search path, and
// addons (none are built into this VM).
Importer do(
    FileImporter := Object clone do(
        importsFrom := "file"
        ioFileSuffixes := list("io", "ioe")
        // "" (the working directory), the launched script's folder, then each
        // folder of $IOIMPORT; made on first use, once launchPath is known.
        directories := method(
            dirs := list("", System launchPath)
            extra := System getEnvironmentVariable("IOIMPORT")
            if(extra, extra split(":") foreach(d, dirs appendIfAbsent(d)))
            self directories := dirs
        )
        importPath := method(path, Lobby doFile(path))
        import := method(name,
            directories foreach(dir,
                ioFileSuffixes foreach(suffix,
                    path := if(dir == "", "", dir .. "/") .. name .. "." .. suffix
                    if(File with(path) exists,
                        importPath(path)
                        return true
                    )
                )
            )
            false
        )
    )
    FolderImporter := Object clone do(
        importsFrom := "folder"
        import := method(name,
            AddonLoader hasAddonNamed(name) and AddonLoader loadAddonNamed(name) != nil
        )
    )
    AddonImporter := FolderImporter clone do(importsFrom := "dll")
    importers := list(FileImporter, FolderImporter, AddonImporter)

    paths := method(FileImporter directories)
    addSearchPath := method(path,
        path = absolutePath(path)
        if(paths contains(path) not, paths append(path))
        paths
    )
    removeSearchPath := method(path,
        paths remove(absolutePath(path))
        paths
    )
    turnOn := method(
        Lobby forward := Importer getSlot("autoImportingForward")
        self
    )
    turnOff := method(
        Lobby removeSlot("forward")
        self
    )
    turnOn
)

// Addons: folders holding io/ sources and a depends and a protos file.
Addon := Object clone do(
    newSlot("name", nil)
    newSlot("path", nil)
    dllName := method("libIo" .. name .. ".so")
    protos := method(
        f := File with(path .. "/protos")
        if(f exists, f contents split, list())
    )
)

AddonLoader := Object clone do(
    searchPaths := list("io/addons", System installPrefix .. "/lib/io/addons")
    appendSearchPath := method(path,
        if(searchPaths contains(path) not, searchPaths append(path))
        self
    )
    addons := method(
        found := list()
        searchPaths foreach(dir,
            d := Directory with(dir)
            if(d exists,
                d directories foreach(sub, found append(Addon clone setName(sub name) setPath(sub path)))
            )
        )
        self addons := found
        found
    )
    addonFor := method(name,
        addons detect(a, a name == name) ifNilEval(addons detect(a, a protos contains(name)))
    )
    hasAddonNamed := method(name, addonFor(name) != nil)
    loadAddonNamed := method(name,
        addon := addonFor(name)
        if(addon isNil, return nil)
        context := Object clone
        Protos appendProto(context)
        dir := addon path .. "/io"
        d := Directory with(dir)
        if(d exists,
            d files map(path) select(endsWithSeq(".io")) sort foreach(f, context doFile(f))
        )
        Lobby getSlot(name)
    )
)
