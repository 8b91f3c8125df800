// File and Date natives whose arguments close, reopen or change the receiver.
stress := System getEnvironmentVariable("IO_GC_STRESS")
path := "/tmp/hostile_file_" .. (Date clone now asNumber * 1000000) asString(0, 0) .. if(stress, "s", "") .. ".txt"
f := File with(path) openForWriting
e := try(f write("a", f close; "b"))
writeln("write after close: ", e error == ("file '" .. path .. "' not yet open"), " ", f isOpen)
f openForWriting
e := try(f write("a", f setPath("/nonexistent/q"); "b"))
writeln("write after setPath: ", e, " ", f isOpen)
f close
f setPath(path)
writeln(f contents)
f remove
writeln(File with(path) exists)
// Arguments that close the receiver before the native reads or writes it.
f := File with(path) openForWriting
f write("abcdef")
list(
    block(f readToBufferLength(Sequence clone, f close; 5)),
    block(f atPut(f close; 0, 65)),
    block(f atPut(0, f close; 65)),
    block(f at(f close; 0)),
    block(f setPosition(f close; 1)),
    block(f readBufferOfLength(f close; 3)),
    block(f readStringOfLength(f close; 3)),
    block(f readToEnd(f close; 3)),
    block(f foreachLine(l, f close))
) foreach(b,
    f openForUpdating
    writeln(b message next name, " ", try(b call) error == ("file '" .. path .. "' not yet open"))
)
f close
// Two Files sharing one stream after reopen: closing either closes it for both.
g := File temporaryFile
r := File with(path) reopen(g, "w")
r write("shared") close
writeln(g isOpen, " ", try(g write("x")) error == ("file '' not yet open"), " ", File with(path) contents)
g close
writeln(try(File with(path) openForReading reopen(g, "r")) error == ("file '' not yet open"))
// readToBufferLength appends only to a mutable Sequence.
f := File with(path) openForReading
writeln(try(f readToBufferLength("abc", 2)) error)
f close
// Date and Duration arguments that change their receiver.
d := Date clone fromNumber(0)
writeln(d asString(d fromNumber(86400); "%Y-%m-%d"), " ", d setDay(d setMonth(2); 28) month)
u := Duration clone fromNumber(60)
writeln(u += (u fromNumber(1); Duration clone setSeconds(2)), " ", u asNumber)
n := 0
writeln(u asString(n = n + 1; "%S"), " evaluated ", n, " time")
// A Directory whose path method replaces itself.
dd := Directory clone
dd path := method(dd path := 3; "/")
writeln(dd exists, " ", try(dd exists) error)
File with(path) remove
writeln(File with(path) exists)
