// Messages made cyclic through setNext and setArguments, and natives whose
// argument expressions change the message they work on.
c := message(a b c); c next next setNext(c)
list(c code, c asSimpleString, c last name, c lastBeforeEndOfLine name, c nextIgnoreEndOfLines name) println
k := c clone
list(k code, k next next next == k, k == c) println
c setLabel("loop"); list(c label, c next label, c next next label) println
b := block(1); b setMessage(c); b code println
c next next setNext(nil); c code println
// a message that is its own argument
m := message(a); m setArguments(list(m))
try(m code) error println
mc := m clone
list(mc argAt(0) == mc, mc argAt(0) == m) println
m setLabel("self") label println
try(block setMessage(m)) error println
try(m opShuffle) error println
// two messages that are each other's argument
p := message(p); q := message(q); p setArguments(list(q)); q setArguments(list(p))
p setLabel("pair"); list(p label, q label) println
// argument expressions that empty the receiver's arguments
f := message(f(f setArguments(list()), 2))
f argsEvaluatedIn(thisContext) size println
g := message(g(g setArguments(list()), 2))
g asMessageWithEvaluatedArgs(thisContext) argCount println
// indexes and numbers out of range
list(message(f(a)) argAt(0/0), message(f(a)) argAt(-5), message(f(a, b)) argAt(-2)) println
list(message(a) setLineNumber(1e300) lineNumber, message(a) setCharacterNumber(0/0) characterNumber) println
list(message(a b) codeOfLength(-5), message(a b) codeOfLength(0/0)) println
// arguments of the wrong kind
list(try(message(a) setArguments(list(1))) error, try(message(a) setNext(3)) error, try(message(a) appendArg(3)) error) println
try(block(a) setArgumentNames(list(1))) error println
// a non-number precedence raises when code uses it, and the table recovers
OperatorTable operators atPut("%%", "x")
try(Message fromString("1 %% 2")) error println
OperatorTable operators removeAt("%%")
Message fromString("1 %% 2") println
