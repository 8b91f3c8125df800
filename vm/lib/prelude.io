// Core methods that are simplest in Io itself.
Object isError := false
Exception isError := true
Object ensure := method(
    e := try(call evalArgAt(0))
    call evalArgAt(1)
    if(e, e pass)
    self
)
Object inspect := method(
    writeln(self type, "_", self uniqueHexId, ":")
    self slotNames sort foreach(n, writeln("  ", n))
    self
)
