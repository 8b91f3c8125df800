// Object, Lobby and serialization methods written in Io.
Object in := method(l, l contains(self))
Object print := method(write(self asString); self)
Object println := method(print; write("\n"); self)

// Collects the text that serialization writes.
SerializationStream := Object clone do(
    init := method(self output := Sequence clone)
    write := method(
        for(i, 0, call argCount - 1, output appendSeq(call evalArgAt(i) asString))
        self
    )
)

Object do(
    serialized := method(
        s := SerializationStream clone
        justSerialized(s)
        s output
    )
    serializedSlots := method(stream, serializedSlotsWithNames(self slotNames sort, stream))
    serializedSlotsWithNames := method(names, stream,
        stream write(" do(\n")
        names foreach(n, stream write("\t", n, " := ", self getSlot(n) serialized, "\n"))
        stream write(")\n")
    )
    justSerialized := method(stream,
        stream write(self proto type, " clone")
        serializedSlots(stream)
    )
)
Number justSerialized := method(stream, stream write(serializedText))
nil justSerialized := method(stream, stream write(asString))
true justSerialized := nil getSlot("justSerialized")
false justSerialized := nil getSlot("justSerialized")

Object do(
    // lazySlot(name, code) puts in name the method
    // method(self setSlot(name, code)): its first read evaluates code as a
    // method body of the receiver and stores the value in place of it.
    // lazySlot(code) answers such a method for the slot it is read from.
    lazySlot := method(
        name := if(call argCount > 1,
            n := call evalArgAt(0) asString
            Message clone setName(n asJson) setCachedResult(n)
        ,
            Message fromString("call message name")
        )
        setter := Message clone setName("setSlot") setArguments(list(name, call argAt(call argCount - 1)))
        lazy := method() setMessage(Message clone setName("self") setNext(setter))
        if(call argCount > 1, self setSlot(n, getSlot("lazy")); nil, getSlot("lazy"))
    )
)

// The proto of activation records: Object's native methods (those Io itself
// has in C: not asString, nor doFile), without protos.
Protos Core Locals := Object clone do(
    Object slotNames foreach(n,
        if(list("asString", "doFile") contains(n) not and Object getSlot(n) type == "CFunction",
            setSlot(n, Object getSlot(n))
        )
    )
    removeSlot("n")  // foreach's variable, set here
    removeAllProtos
)

Lobby _ := nil
Lobby set_ := method(v, Lobby setSlot("_", v))

Object do(
    // Prints, per proto of Core, then for the Lobby and each Lobby slot
    // holding methods with a signature (bound natives), the slots whose names
    // contain keyword; a method with a signature by its signature and doc.
    apropos := method(keyword,
        // Locals, the proto of activation records, describes the caller instead
        places := Protos Core slotNames sort select(!= "Locals") map(name, list(name, Protos Core getSlot(name)))
        bound := Lobby slotNames sort select(name, v := Lobby getSlot(name)
            Protos Core hasLocalSlot(name) not and getSlot("v") != Lobby and getSlot("v") slotNames detect(n, getSlot("v") getSlot(n) getSlot("signature")))
        places = places appendSeq(list(list("Lobby", Lobby)), bound map(name, list(name, Lobby getSlot(name))))
        places foreach(place,
            p := place at(1)
            d := getSlot("p") slotDescriptionMap
            found := d keys select(k, k containsSeq(keyword)) sort
            if(found size > 0,
                writeln(place at(0))
                found foreach(k,
                    signature := getSlot("p") getSlot(k) getSlot("signature")
                    if(signature,
                        doc := getSlot("p") getSlot(k) getSlot("doc")
                        writeln("  ", signature, if(doc, " -- " .. doc, ""))
                    ,
                        writeln("  ", k, " = ", d at(k))
                    )
                )
            )
        )
        nil
    )
    deprecatedWarning := method(newName,
        m := call sender call message
        if(newName,
            writeln("Warning in ", m label, ": '", m name, "' is deprecated.  Use '", newName, "' instead.")
        ,
            writeln("Warning in ", m label, ": '", m name, "' is deprecated and will be removed from a later version.")
        )
        self
    )
)
