// Impossible moments raise at once and leave the Date as it was.
System setEnvironmentVariable("TZ", "UTC")
d := Date clone fromNumber(1000)
list(0/0, 1e20, -1e20, 1/0) foreach(v,
    e := try(d fromNumber(v))
    writeln(e error, " -> ", d asNumber, " ", d year, " ", d asString("%Y-%m-%d")))
// On the proto itself: later clones still work.
e := try(Date fromNumber(0/0))
writeln(e error, " -> ", Date clone fromNumber(5) asNumber, " ", Date clone fromNumber(5) year)
// Arithmetic past the calendar raises too.
e := try(d += Duration clone fromNumber(1e20))
writeln(e error, " -> ", d asNumber)
e := try(d + Duration clone fromNumber(1e20))
writeln(e error)
writeln(try(Date clone setYear(1e9)) error)
writeln(try(Date clone setYear(-1e9)) error)
writeln(try(Date clone setYear(0/0)) error)
writeln(Date clone fromNumber(0) setYear(2001) year)
