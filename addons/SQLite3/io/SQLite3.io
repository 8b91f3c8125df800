SQLite3 do(
    open := method(aPath,
        if(aPath, setPath(aPath))
        _open
    )

    exists := method(File with(path) exists)
    delete := method(
        f := File with(path)
        if(f exists, f remove)
        self
    )
)
