// test.io: a short tour of the C++ binding, run by iohost.
//
// Before this script starts, the host has put these slots in the Lobby:
//   mywrite, read, hogefun  C++ functions, made Io methods by IoFunctionWrap
//   Hoge                    prototype of a bound C++ record (copied by value)
//   h                       a Hoge holding i = 100 and s = "start"
//   Fuga                    prototype of a bound C++ class (shared by reference)
//
// Lines printed by the C++ side: "mywrite: ...", "i:... s:...", "Fuga.i: ...",
// the record dumps, "name: ..." with "pass" or "error" (a record coming back
// to C++), and "rawClone" (every new object of a bound type).

"--- 1. Calling C++ functions" println

// The argument, an Io Sequence, arrives in C++ as a std::string.
mywrite("hello from Io")

// A C++ function with no result answers its receiver, so calls can chain.
mywrite("one") mywrite("two")

// Arguments are checked: a wrong kind or a wrong count raises an Io
// exception, which a script can catch like any other.
e := try(mywrite(42))
("mywrite(42) fails: " .. e error) println
e := try(mywrite("a", "b"))
("mywrite(\"a\", \"b\") fails: " .. e error) println

// read(name, limit) answers at most limit bytes from the start of a file.
// Its result holds raw bytes; asString shows them as text.
("the first 11 bytes of this file: " .. read("test.io", 11) asString) println
("read with limit 0 gives " .. read("test.io", 0) size .. " bytes") println

// A C++ exception thrown inside the function becomes an Io exception.
e := try(read("no-such-file.txt", 10))
("read of a missing file fails: " .. e error) println

"--- 2. A bound record: Hoge" println

// Each bound field has a getter and a setter (i/setI, s/setS).
("h i is " .. h i .. " and h s is " .. h s) println

// show dumps the record: its storage address, then each bound field.
h show

// Setters answer the receiver, so they chain.
h setI(7) setS("changed")
("after the setters: h i is " .. h i .. ", h s is " .. h s) println

// A clone gets its own copy of the record: changing it leaves h alone.
c := h clone
c setI(8)
("c i is " .. c i .. ", h i is still " .. h i) println

// Passing a record to C++ copies it out of the object.
hogefun(c)
hogefun(Hoge)

// Anything that is not a Hoge is refused.
e := try(hogefun(3))
("hogefun(3) fails: " .. e error) println

// A setter converts its argument; a wrong kind leaves the field as it was.
e := try(h setS(3))
("h setS(3) fails: " .. e error .. "; h s is still " .. h s) println

"--- 3. A bound class: Fuga" println

// Methods of the class are Io methods; clones share the one C++ instance.
Fuga show
f := Fuga clone
f show

// A Fuga is not a Hoge.
e := try(hogefun(f))
("hogefun(f) fails: " .. e error) println

"--- done" println
