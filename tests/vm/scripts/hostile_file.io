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
