// This file starts with a UTF-8 byte-order mark, which is skipped.
writeln("after the byte-order mark")
// A file that cannot be read raises, a folder included.
list("/tmp", "/no/such/file.io") foreach(path,
    e := try(doFile(path))
    writeln(path, ": ", if(e, e error, "no exception")))
// An unclosed bracket is placed where it was opened; the text is the same.
list("x := 1\ny := list(1, 2\n\"after\" println", "a(b, [c", "f(\n  g(1)\n", "(", "a(]", "a )") foreach(code,
    e := try(Compiler messageForString(code))
    writeln(e error, " -- at ", e lineNumber, ":", e characterNumber))
