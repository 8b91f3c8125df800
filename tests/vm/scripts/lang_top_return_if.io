// return inside if, nested in do, at a script's top level ends the file.
"start" println
Lobby do(
  if(true, return)
  "after if" println
)
"after do" println
