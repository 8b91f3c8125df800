// return at a script's top level: a bare return statement and a return in a
// called block or a method end only themselves; one inside a loop ends the file.
write("a"); return; writeln("b")
write("a"); block(return) call; writeln("b")
m := method(if(true, return 1); 2)
writeln("method ", m)
"start" println
list(1, 2) foreach(v,
  v println
  if(v == 1, return)
)
"after loop" println
