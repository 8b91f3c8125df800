// A message sent from a method's locals runs on the method's self.
Obj := Object clone do(
  a := method(b)
  b := method(self)
  c := method(setup; ready)
  setup := method(self ready := true)
  local := method(temp := 1; hasLocalSlot("temp"))
  viaBlock := method(list(1) map(v, b))
)
(Obj a == Obj) println
Obj c println
list(Obj hasLocalSlot("ready"), Obj local, Obj hasLocalSlot("temp")) println
(Obj viaBlock first == Obj) println
o := Obj clone
(o a == o) println
// forward reached from inside a method also runs on self
Fw := Object clone do(
  forward := method(list(self == Fw, call message name))
  go := method(missing)
)
Fw go println
// methods added to core protos can send their native methods unqualified
List second := method(at(1))
list(1, 2, 3) second println
Sequence shout := method(asUppercase .. "!")
"hi" shout println
Number double := method(self * 2)
4 double println
