// A bound class of an addon (addProto): io's state traces the host's bound
// types, an addon's never; clones share the instance; the binding's rules.
t := Tally clone
writeln(t add(2) add total, " ", Tally total, " ", Tally type)
writeln(try(t add("x")) error)
