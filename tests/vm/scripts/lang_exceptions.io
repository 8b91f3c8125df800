// try, catch, pass, raise, Error, errors from native code, deep recursion.
e := try(Exception raise("one"))
list(e type, e error, e caughtMessage) println
try(1 + 1) println
list(Error proto == Object, Error isKindOf(Exception)) println
MyErr := Exception clone
e := try(MyErr raise("mine"))
list(e type, e isKindOf(MyErr), e isKindOf(Exception), e error) println
// catch runs the handler only for a matching kind, and then answers nil
r := e catch(List, "wrong kind" println)
(r == e) println
e catch(MyErr, "caught as MyErr" println) println
e catch(Exception, ex, ("bound " .. ex error) println)
// pass re-raises the same exception to the next try
outer := try(try(MyErr raise("passed")) pass)
list(outer type, outer error) println
outer2 := try(try(Exception raise("not a MyErr")) catch(MyErr, "no" println) pass)
outer2 error println
// errors raised by native code carry the text and the message
e := try(list(1) at("a"))
list(e type, e caughtMessage name) println
e error println
e := try(nil foo(1))
e error println
e := try(Object clone bar)
e error println
// a try inside a method, and work after a caught error
safe := method(x, e := try(x foo); if(e, "failed: " .. e error, "fine"))
safe(3) println
// string literals are immutable
e := try("abc" appendSeq("d"))
e error println
m := "abc" asMutable
m appendSeq("d")
m println
"abc" println
// ensure-style cleanup built on try
withCleanup := method(
  e := try(Exception raise("inside"))
  "cleanup" println
  if(e, e pass)
)
e := try(withCleanup)
e error println
// deep recursion raises instead of crashing, and the VM goes on
down := method(n, down(n + 1))
e := try(down(0))
e error containsSeq("Stack overflow") println
"still running" println

// the slots of an exception: each case prints its expression and value
MyError := Exception clone
inner := try(Exception raise("inner"))
f := method(Exception raiseFrom(call, "from call"))
cases := list(
    "try(Exception raise(42)) error type",
    "try(Exception raise) error",
    "try(Exception raise(\"outer\", inner)) nestedException error",
    "try(1 + \"a\") caughtMessage",
    "try(Object foo) caughtMessage",
    "try(1 + \"a\") slotNames sort",
    "try(Object foo) slotNames sort",
    "try(Object foo) nestedException",
    "try(Exception raise(\"s\")) stackTrace containsSeq(\"Exception raise\")",
    "try(Object foo) stackTrace containsSeq(\"Object foo\")",
    "try(1 foo) originalCall message name",
    "try(1 foo) originalCall target",
    "try(f) originalCall message name",
    "try(f) error",
    "try(MyError raise(\"c\")) type",
    "try(MyError raise(\"c\")) proto == MyError",
    "Exception clone setError(\"set\") setNestedException(3) nestedException",
    "Exception clone setCaughtMessage(message(a)) setOriginalCall(nil) caughtMessage",
    "Exception clone setCoroutine(1) coroutine",
    "(x := try(MyError raise(\"x\"))) catch == x",
    "try(MyError raise(\"x\")) catch(List, 1) type",
    "try(MyError raise(\"x\")) catch(MyError, 1)",
    "try(try(Exception raise(\"a\")) catch(Exception, Exception raise(\"b\"))) error",
    "try(try(Exception raise(\"first\")) catch(List, nil) pass) error",
    "try(nil)",
    "try(break)",
    "method(try(return 4); 5) call",
    "try(Exception raise(\"a\") println; \"not reached\" println) error",
    "try(list(Exception raise(\"in an argument\"), \"not reached\" println)) error",
    "try(Exception raise(Exception raise(\"from the argument\"))) error",
    "try(try(Exception raise(\"in\")) error print; Exception raise(\"out\")) error",
    "(x := try(Exception raise(\"c\"))) coroutine exception == x",
    "try(Exception raise(\"c\")) coroutine parentCoroutine == Coroutine currentCoroutine",
    "method(try(Exception raise(\"x\")); \"went on\") call",
    "r := list; for(i, 1, 3, r append(try(Exception raise(i)) error)); r"
)
cases foreach(c, writeln(c, " => ", doString(c)))

// Error: errors as values
errs := list(
    "Error with(\"disk full\") message",
    "Error with(\"disk full\") location",
    "Error clone isError",
    "Error isKindOf(Exception)",
    "try(Error clone raise(\"x\")) error",
    "try(Error with(\"oops\") raiseIfError) error",
    "try(Error ifError) error",
    "3 returnIfError",
    "Object ifError(\"no\" println) == Object",
    "method(x, x returnIfError; \"continued\") call(Error with(\"bad\")) message",
    "method(x, x returnIfError; \"continued\") call(3)"
)
errs foreach(c, writeln(c, " => ", doString(c)))
e := Error with("bad"); e ifError(err, writeln("named ", err message)); writeln(err message)
writeln(Error withShow("shown") message)

// reports: the exception's own type, the caller blamed by raiseFrom, and
// nested exceptions, a cycle of them included
try(MyError raise("mine")) showStack
g := method(f)
try(g) showStack
e := try(Exception raise("outer", try(MyError raise("inner"))))
e asString := "the outer one"
e nestedException asString := "the inner one"
e setNestedException(e nestedException setNestedException(e))
e nestedException setNestedException(e)
e showStack
// the report of an exception without frames says where it was caught, if anywhere
write(Coroutine clone setException(Exception clone setError("y")) backTraceString)
write(Coroutine clone setException(Exception clone setError("x") setCaughtMessage(message(foo))) backTraceString)
