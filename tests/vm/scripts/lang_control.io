// Locals and `=`, blocks, return/break/continue in loops, truthiness, init.
o := Object clone do(v := 1)
o setV := method(x, v = x; self)
o shadow := method(v := 99; v = v + 1; v)
o setV(5) v println
o shadow println
o v println
o hasLocalSlot("x") println
c := o clone
c setV(8)
list(c v, o v, c hasLocalSlot("v")) println
// blocks are lexically scoped values; methods are activatable
adder := method(n, block(k, n + k))
add5 := adder(5)
add5 call(3) println
counter := block(count := 0; block(count = count + 1))
tick := counter call
tick call; tick call
tick call println
b := block(x, x * 2)
list(getSlot("b") isActivatable, getSlot("b") type, b call(21)) println
o selfInBlock := method(block(self))
(o selfInBlock call == o) println
// return ends the method from any depth of loop
f := method(x, if(x > 3, return "big"); "small")
list(f(5), f(1)) println
inFor := method(for(i, 1, 10, if(i == 4, return i)); "none")
inWhile := method(while(true, return "while"); "none")
inLoop := method(loop(return "loop"); "none")
inRepeat := method(5 repeat(j, if(j == 2, return j * 10)); "none")
inForeach := method(list(1, 2, 3) foreach(v, if(v == 2, return v * 100)); "none")
list(inFor, inWhile, inLoop, inRepeat, inForeach) println
// break(x) and continue act on the innermost loop
(for(i, 1, 10, if(i == 3, break(i * 100)))) println
s := list
for(i, 1, 6, if(i % 2 == 0, continue); s append(i))
s println
i := 0; s := list
while(i < 10, i = i + 1; if(i == 3, continue); if(i == 6, break); s append(i))
s println
i := 0
(loop(i = i + 1; if(i > 4, break(i)))) println
s := list
5 repeat(j, if(j == 1, continue); if(j == 3, break); s append(j))
s println
s := list
list(1, 2, 3, 4) foreach(v, if(v == 2, continue); if(v == 4, break); s append(v))
s println
s := list
for(i, 1, 3, for(j, 1, 3, if(j == 2, break)); s append(i))
s println
// a method's value is its last expression
last := method(1; 2; 3)
last println
// only nil and false are false
list(0, "", list, nil, false, true) map(v, if(v, "t", "f")) println
(nil or false) println
(0 and "") println
// clone sends init
Counted := Object clone do(init := method(self items := list))
one := Counted clone; two := Counted clone
one items append(1)
list(one items, two items) println

// the stop-status objects
list(Normal, Break, Continue, Return, Eol) foreach(p, writeln(p type, " stopLooping=", p stopLooping, " isBreak=", p isBreak, " isContinue=", p isContinue, " isReturn=", p isReturn))
writeln(Eol protos map(type), " ", Break protos map(type))
writeln(stopStatus(break) type, " ", stopStatus(continue) type, " ", stopStatus(return 1) type, " ", stopStatus(1) type, " ", stopStatus type)

// statuses set on a call, relayed from arguments, passed through blocks
myIf := method(c, if(c, call relayStopStatus(call evalArgAt(1))))
plainIf := method(c, if(c, call evalArgAt(1)))
myWhile := method(
    while(call evalArgAt(0),
        v := call relayStopStatus(call evalArgAt(1))
        s := call stopStatus
        call resetStopStatus
        if(s isReturn, call setStopStatus(Return); return v)
        if(s isBreak, break)
    )
)
flows := list(
    "method(Normal return(4); 9) call",
    "method(myIf(true, return \"early\"); \"late\") call",
    "method(plainIf(true, return \"early\"); \"late\") call",
    "method(call relayStopStatus(42)) call",
    "method(call stopStatus) call type",
    "method(call setStopStatus(Eol); call stopStatus) call type",
    "method(method(call setStopStatus(Return); 5) call; \"after\") call",
    "method(for(i, 1, 3, if(i == 2, call resetStopStatus; break)); \"done\") call",
    "method(b := block(return 5); b setPassStops(true); b call; 10) call",
    "method(b := block(return 5); b call; 10) call",
    "block(1) passStops",
    "block(1) setPassStops(true) passStops",
    "method(i := 0; myWhile(i < 10, i = i + 1; if(i == 3, break)); i) call",
    "method(i := 0; myWhile(true, i = i + 1; if(i == 4, return i * 10)); \"late\") call",
    "method(try(return 4); 5) call",
    "method(if(true) then(return 1) else(2); 3) call"
)
flows foreach(c, writeln(c, " => ", doString(c)))

// Return return leaves two activations
h := method(Return return(4); 9)
k := method(h; 10)
writeln(method(k; 11) call)

// a bare return statement at the top level ends only its statement; a
// return reaching the top level from inside an argument ends the script
return 7; writeln("after a top-level return")
h := method(Return return(4); 9); x := h; writeln("after ", x)
writeln("not reached")
