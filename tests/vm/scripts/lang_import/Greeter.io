writeln("loading Greeter")
Greeter := Object clone do(hi := "hello")
