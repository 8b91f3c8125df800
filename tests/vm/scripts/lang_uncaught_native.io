// An error raised by native code and caught by nothing ends the script.
f := method(
  list(1) at("x")
)
g := method(f)
"before" println
g
"not reached" println
