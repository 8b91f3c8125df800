// System, File and Date.
writeln(System platform type, " ", System args type)
System setEnvironmentVariable("CORE_TEST_VAR", "value")
writeln(System getEnvironmentVariable("CORE_TEST_VAR"), " ", System getEnvironmentVariable("CORE_TEST_VAR_UNSET"))
System setEnvironmentVariable("CORE_TEST_VAR", nil)
System getEnvironmentVariable("CORE_TEST_VAR") println
System sleep(0.01) type println
// Date
d := Date clone now
later := Date clone fromNumber(d asNumber + 90)
writeln(d type, " ", d asNumber > 1600000000, " ", later secondsSince(d), " ", d secondsSince(later), " ", Date now secondsSince(d) >= 0)
epoch := Date clone fromNumber(86400 * 365)
writeln(epoch asNumber, " ", epoch year >= 1970, " ", epoch month between(1, 12))
try(d secondsSince(3)) error println
// File: a temporary file of a name no other run uses
stress := System getEnvironmentVariable("IO_GC_STRESS")
path := "/tmp/core_file_" .. (Date clone now asNumber * 1000000) asString(0, 0) .. if(stress, "s", "") .. ".tmp"
f := File with(path)
writeln(f exists, " ", f path == path, " ", f name == path lastPathComponent, " ", File with("/tmp/x/y.txt") name)
f openForWriting
writeln(f isOpen, " ", f write("line1\n", "2", "\n") == f)
f close
writeln(f isOpen, " ", f exists, " ", f size)
f contents println
f contents type println
File with(path) readLines println
r := File with(path) openForReading
writeln(r readLine, " ", r isAtEnd, " ", r readLine, " ", r readLine, " ", r isAtEnd)
r close
File with(path) openForAppending write("three") close
File with(path) readLines println
File with(path) setContents("new") contents println
File with(path) openForReading readToEnd println
File with(path) remove
writeln(File with(path) exists, " ", File with(".") isDirectory, " ", File exists)
(try(File with(path) contents) error == ("unable to read file '" .. path .. "'")) println
File with(path) remove exists println
try(File with(3)) error println
