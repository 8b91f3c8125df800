// try, catch, pass, raise, Error, errors from native code, deep recursion.
e := try(Exception raise("one"))
list(e type, e error, e caughtMessage name) println
try(1 + 1) println
(Error proto == Exception) println
MyErr := Error clone
e := try(MyErr raise("mine"))
list(e type, e isKindOf(Error), e isKindOf(Exception), e error) println
// catch runs the handler only for a matching kind, and then answers nil
r := e catch(List, "wrong kind" println)
(r == e) println
e catch(Error, "caught as Error" println) println
e catch(Exception, ex, ("bound " .. ex error) println)
// pass re-raises the same exception to the next try
outer := try(try(MyErr raise("passed")) pass)
list(outer type, outer error) println
outer2 := try(try(Exception raise("not an Error")) catch(Error, "no" println) pass)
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
