// A backslash at the end of a line joins the next line, in code and in a
// string literal (which keeps the newline); unknown escapes drop the backslash.
x := 1 \
  + 2
s := "ab\
cd"
writeln(x, " ", s size)
y := list(1, \   
  2)
writeln(y)
cases := list("1 \\\n + 2", "x := 1 \\  \n + 2; x", "1 \\\r\n + 2", "\"ab\\\ncd\" size")
cases foreach(c, writeln(c asMutable replaceSeq("\n", "<nl>") replaceSeq("\r", "<cr>"), " => ", doString(c)))
writeln(Compiler tokensForString("a \\\n b") map(name), " ", Message fromString("a \\\n b") code)
// one backslash joins one line end; with code after it, it is a message
list("1 \\\n\n + 2", "1 \\ + 2") foreach(c, writeln(try(doString(c)) error))
writeln(list("\q", "\x41", "\$", "\u", "a\tb" size))
