// Comments of three kinds, literals, line ends in arguments, brackets.
# a hash comment
/* a block comment
   over lines */ "after block comment" println
1 println // trailing comment
2 println # trailing hash comment
list(12, 1.5, .5, 1e3, 2.5e-3, 0x1F, 0Xff, 1.5e+2) println
x := .25; x println
"tab\there" println
"quote\" backslash\\ end" println
"a\nb" println
list("\0" size, "\a\b\f\v\e" size, "\r" at(0), "\e" at(0), "\0" at(0)) println
"""raw \n "inner" \t
second line""" println
"""""" size println
// statements split by ; and by line ends
a := 1; b := 2
(a + b) println
// line ends inside an argument list do not end the statement
list(
  1,
  2
  ,
  3) println
if(a == 1,
  "then branch" println,
  "else branch" println)
// [ ] and { } are the messages squareBrackets and curlyBrackets
v := Object clone
v squareBrackets := method(list("square", call argCount, call evalArgs))
v curlyBrackets := method(list("curly", call argCount, call evalArgs))
v [1, 2 + 3] println
v {} println
v {"k", 4} println
e := try([1, 2])
e error println
// a literal's value is cached: the same object every time
lit := method("text")
(lit uniqueId == lit uniqueId) println
n := method(2.5)
(n uniqueId == n uniqueId) println
// a chain sends each message to the previous result
"abc" asUppercase size println
// names with Unicode letters and digits
café2 := 3; café2 println
