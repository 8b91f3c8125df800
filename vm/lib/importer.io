// The importers behind Importer: source files from the search path, and
// addons (none are built into this VM).
Importer do(
    FileImporter := Object clone do(
        importsFrom := "file"
        ioFileSuffixes := list("io", "ioe")
        directories := list("")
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
        import := method(name, false)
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
