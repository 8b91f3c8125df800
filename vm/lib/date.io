// Date's Io-level slots.
Date do(
    asJson := method(asString asJson)
    justSerialized := method(stream,
        stream write("Date clone do(", "setYear(", year, ") setMonth(", month, ") setDay(", day,
            ") setHour(", hour, ") setMinute(", minute, ") setSecond(", second, "));")
    )
)
