// Object: loops, slots and protos.
// a step too small to change the counter ends the loop
list(list(2 ** 53, 2 ** 53 + 4, 1), list(1e16, 1e16 + 4, 1), list(1, 2, 0.5)) foreach(r,
    c := 0; for(i, r at(0), r at(1), r at(2), c = c + 1); c println)
// the body replacing the loop's own message keeps the names alive
o := Object clone do(a := 1; b := 2)
f := method(o foreachSlot(k, v, getSlot("f") setMessage(message(nil)); System collectGarbage; write(k, v, " ")); writeln)
f
g := method(for(j, 1, 3, getSlot("g") setMessage(message(nil)); System collectGarbage; write(j)); writeln)
g
