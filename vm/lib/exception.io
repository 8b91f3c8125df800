// Exception's data slots with their setters, and Error: errors returned as
// values rather than raised.
Exception do(
    list("error", "caughtMessage", "nestedException", "originalCall", "coroutine") foreach(name,
        newSlot(name, nil)
    )
)

Object do(
    isError := false
    ifError := method(self)
    returnIfError := method(self)
    raiseIfError := method(self)
)

Exception isError := true

Error do(
    isError := true
    message := nil
    location := nil
    with := method(text,
        e := self clone
        e message := text
        e location := call message label lastPathComponent .. ":" .. call message lineNumber
        e
    )
    withShow := method(text,
        writeln("ERROR: ", text)
        e := self clone
        e message := text
        e
    )
    ifError := method(
        if(call argCount == 0, Exception raise("ifError requires at least 1 argument"))
        if(call argCount > 1,
            call sender setSlot(call argAt(0) name, self)
            call evalArgAt(1)
        ,
            call evalArgAt(0)
        )
        self
    )
    returnIfError := method(
        call setStopStatus(Return)
        self
    )
    raiseIfError := method(Exception raise(self message))
)
