// Lookup, forward, lazy arguments, and what a method knows through call.
Left := Object clone
LeftParent := Object clone do(who := "left parent"; deep := "deep")
Left setProto(LeftParent)
Right := Object clone do(who := "right"; onlyRight := "only right")
Both := Left clone
Both appendProto(Right)
// depth-first: the first proto's own protos come before the second proto
Both who println
Both onlyRight println
// a proto loop does not hang a failing lookup
LeftParent appendProto(Both)
e := try(Both nothing)
e error println
Both deep println
// forward runs only for names that are not found
F := Object clone do(known := "known")
F forward := method(call message name .. "/" .. call message argCount)
F known println
F unknown println
F other(1, 2) println
e := try(Object clone unknown)
e error println
// arguments are evaluated by the receiver, and only when it wants them
if(true, "yes" println, neverDefined)
(false and neverDefined) println
(true or neverDefined) println
nil ifNil("nil ran" println)
T := Object clone
T raw := method(call message argAt(0))
T raw(1 + neverDefined) println
// a method evaluates its arguments in the sender's locals; missing are nil
T pair := method(a, b, list(a, b))
k := 7
T pair(k) println
T unused := method(a, "body")
T unused(write("evaluated first, ")) println
// call
T probe := method(
  list(call sender, call target, call slotContext, call activated, call message name, call argCount)
)
t := T clone
r := t probe(1 + 1, zz)
list(r at(0) == Lobby, r at(1) == t, r at(2) == T, r at(3) == T getSlot("probe"), r at(4), r at(5)) println
T args := method(list(call argAt(0), call argAt(1), call argAt(9), call evalArgAt(1), call evalArgs))
t args(k * 2, k + 1) println
T who := method(call sender)
g := method(mine := 42; t who mine)
g println
// self, thisContext, and the ordinary global slots
(self == Lobby) println
T ctx := method(list(self == t, thisContext == self, thisContext hasLocalSlot("self")))
t ctx println
list(Lobby Protos == Protos, Protos Core Object == Object, Lobby Lobby == Lobby) println

// protos shared along many paths: a failed lookup still ends quickly, and a
// slot deep down is found
base := Object clone do(deep := "found")
top := base
40 repeat(next := Object clone; next setProtos(list(top, top)); top = next)
list(top hasSlot("nothing"), top deep) println

// a method that does not name `call` still has one for those it calls
caller := method(a, b, callee)
callee := method(call sender call argCount)
list(caller(1, 2), block(x, call message name) call(1)) println
