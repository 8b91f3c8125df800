// Each case sends the same message from one place before and after a change
// that must alter what it finds.
show := method(label, v, writeln(label, ": ", v))

A := Object clone do(f := method("A f"))
B := A clone
b := B clone
probe := method(o, o f)
show("inherited", probe(b))
B f := method("B f")
show("proto gains slot", probe(b))
B removeSlot("f")
show("proto loses slot", probe(b))
A f := method("A f again")
show("slot replaced in proto", probe(b))
C := Object clone do(f := "C f")
B setProto(C)
show("protos changed", probe(b))
B appendProto(A)
show("proto appended", probe(b))
B removeProto(C)
show("proto removed", probe(b))
b f := "own f"
show("own slot", probe(b))
b removeSlot("f")
show("own slot removed", probe(b))
B prependProto(C)
show("proto prepended", probe(b))
B setProto(Object clone)
e := try(probe(b))
show("proto without it", e error)
B setProtos(list(A))
show("protos set", probe(b))
A removeAllSlots
e := try(probe(b))
show("slots cleared", e error)

// a receiver of another proto through the same message
D := Object clone do(f := "D f")
show("other proto", probe(D clone))
A f := "A f"
show("back", probe(b))

// Number's own arithmetic replaced by a script and restored
add := 1 getSlot("+")
sum := method(a, b, a + b)
show("sum", sum(2, 3))
Number + := method(x, "plus " .. x)
show("replaced", sum(2, 3))
Number + := getSlot("add")
show("restored", sum(2, 3))
Number removeSlot("+")
e := try(sum(2, 3))
show("removed", e error)
Number + := getSlot("add")
show("added back", sum(2, 3))
Object + := method(x, "Object plus")
Number removeSlot("+")
show("found further up", sum(2, 3))
Number + := getSlot("add")
Object removeSlot("+")
show("restored again", sum(2, 3))
Number + := 1 getSlot("-")
show("another operator", list(sum(5, 3), 5 + 3 * 2))
Number + := getSlot("add")
show("and back", list(sum(5, 3), 5 + 3 * 2))

// a message renamed keeps nothing of its old name
m := message(f)
show("before rename", m doInContext(D clone))
m setName("type")
show("after rename", m doInContext(D clone))

// a method's locals that become a block's scope
counter := method(
    n := 0
    bump := block(n = n + 1)
    3 repeat(bump call)
    k := 10
    b2 := block(k + n)
    b2 call
)
show("locals as scope", counter)

// a slot added to the Lobby while a loop reads it from a method
L := Object clone
get := method(L v)
L v := 1
r := list
3 repeat(r append(get); L v := L v + 1)
show("updated in loop", r)

// a proto's table grows, moving its entries, and a slot is updated in place
G := Object clone do(g := "G g")
probe2 := method(o, o g)
h := G clone
show("before growth", probe2(h))
for(i, 1, 40, G setSlot("s" .. i, i))
G g = "G g updated"
show("after growth", probe2(h))
G g = "G g again"
show("updated in place", probe2(h))
