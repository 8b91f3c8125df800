// The evaluator under code that rewrites what it is running.

// a body that unlinks the rest of its own chain while it runs
g := method(x, x + 1)
doString("f := method(getSlot(\"f\") message setNext(nil); g(1))")
f println
getSlot("f") code println

// an argument that replaces the body of the method it is passed to
doString("h := method(x, x * 2)")
h(getSlot("h") setMessage(message(x + 100)); 5) println
h(1) println

