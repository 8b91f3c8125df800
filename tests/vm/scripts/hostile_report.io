// An uncaught exception whose error text cannot be made: the report goes on.
writeln("before")
Exception raise(Object clone do(asString := method(Exception raise("inner"))))
