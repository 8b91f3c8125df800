// DynLib: C functions of a shared library called from Io.
d := DynLib clone open("libc.so.6")
writeln(list(d isOpen, d call("abs", -5), d path, d strlen("hello"), d voidCall("abs", 3)))
writeln(d call("getpid") == System thisProcessPid, " ", DynLib clone path == "", " ", DynLib clone isOpen)
writeln(try(d call("noSuchFunctionXyz")) error, " ", try(d callPluginInit("noSuchFn")) error)
writeln(try(d call("abs", 1, 2, 3, 4, 5, 6, 7, 8, 9)) error)
writeln(d close == d, " ", d isOpen, " ", try(d call("abs", 1)) error)
writeln(try(DynLib clone open("io/addons/BadDll/_build/dll/libIoBadDll.so")) error)
writeln(try(DynLib clone open("io/addons/Nothing/libIoNothing.so")) error)
n := DynLib clone setPath("io/addons/NoInit/_build/dll/libIoNoInit.so") open
writeln(n noInitSeven(5, 2), " ", n open == n)
writeln(list(DynLib clone setInitFuncName("f") initFuncName, DynLib clone freeFuncName))
o := Object clone do(isOpen := DynLib getSlot("isOpen"))
writeln(try(o isOpen) error)
