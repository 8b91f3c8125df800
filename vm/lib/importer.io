// The importers behind Importer: source files from the search path, and
// addons (addons.io).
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
        // true once an addon claims the name, even if it then lacks it
        import := method(name,
            if(AddonLoader hasAddonNamed(name), AddonLoader loadAddonNamed(name); true, false)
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
