// Number's arithmetic and comparison with every kind of argument, and its
// methods where they are not sent to a Number.
show := method(label, v, writeln(label, ": ", v))
err := method(label, e, writeln(label, ": ", e error))

list("+", "-", "*", "/", "%", "mod") foreach(op,
    show(op, 7 perform(op, 2))
    err(op .. " text", try(7 perform(op, "a")))
    err(op .. " nil", try(7 perform(op, nil)))
)
list("==", "!=", "<", ">", "<=", ">=") foreach(op,
    show(op, list(7 perform(op, 2), 2 perform(op, 7), 7 perform(op, 7), 7 perform(op, "a"), 7 perform(op, nil)))
)
show("nan", list(0/0 == 0/0, 0/0 != 0/0, 0/0 < 1, 1 >= 0/0))

// the argument runs once, also when it is not a Number
n := 0
count := method(v, n = n + 1; v)
show("once", list(1 + count(2), 1 < count("a"), n))
err("once error", try(1 + count("a")))
show("after error", n)

// a lone name as the argument: a slot, a method, a missing one
k := 5
five := method(5)
show("names", list(1 + k, 1 + five, 3 < k))
err("missing", try(1 + nothingHere))

// Number's methods held elsewhere
Thing := Object clone do(plus := Number getSlot("+"); less := Number getSlot("<"))
err("plus on Object", try(Thing plus(1)))
err("less on Object", try(Thing less(1)))
Num2 := 10 clone
show("clone", list(Num2 + 1, Num2 < 11, Num2 plus := Number getSlot("-"), Num2 plus(4)))
Other := Number clone do(+ := method(x, "own plus"))
show("own slot", Other + 1)

// remainders: whole numbers of either sign, fractions, zero, past 2^53
show("remainders", list(7 % 3, -7 % 3, 7 % -3, 6 % 3, -6 % 3, 7.5 % 2, 7 % 0.5, 5 % 0, 0 % 5, 2 ** 60 % 7, 9007199254740993 % 2))
