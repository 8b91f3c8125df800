// A Date holds whole seconds and whole microseconds; run with TZ=UTC.
System setEnvironmentVariable("TZ", "UTC")
case := method(label, b,
    e := try(r := b call)
    writeln(label, " => ", if(e, "raised: " .. e error, r))
)
roundTrip := method(d, d == Date clone fromSerialization(d asSerialization))

case("fromNumber truncates below a microsecond", block(list(0.1234567, 1.9999996, -0.0000015) map(n, Date clone fromNumber(n) asNumber)))
case("asSerialization items", block(list(1000000000.25, -1.5, 1.9999996) map(n, Date clone fromNumber(n) asSerialization)))
case("asSerialization encoding", block(Date clone fromNumber(3) asSerialization encoding))
case("round trips", block(list(1.0000005, -1.5, 1625423400.1351912, 0) map(n, roundTrip(Date clone fromNumber(n)))))
case("round trip of now", block(roundTrip(Date clone now)))
case("fromString clears the fraction", block(Date clone fromString("2021-07-04 18:30:00", "%Y-%m-%d %H:%M:%S") asNumber))
case("fromString after a fraction", block(Date clone fromNumber(100.75) fromString("2021-07-04 18:30:00", "%Y-%m-%d %H:%M:%S") asNumber))
case("second of a date-only fromString", block(Date clone fromString("2021-07-04", "%Y-%m-%d") second))
case("setMinute keeps the fraction", block(Date clone fromNumber(100.5) setMinute(3) asNumber))
case("second with a fraction", block(Date clone fromNumber(-1.5) second))
