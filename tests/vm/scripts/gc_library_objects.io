// Objects the library made before the script started keep what the script
// stores into them, across collections.
fresh := method(name, o := Object clone; o v := name; o)
check := method(label, v, Collector collect; writeln(label, ": ", v))

saved := Importer paths
Importer paths = fresh("updated slot")
check("updated slot", Importer paths v)
Importer paths = saved

Date extra := fresh("new slot")
check("new slot", Date extra v)
Date removeSlot("extra")

Date appendProto(fresh("proto"))
check("proto", Date v)
Date removeProto(Date protos last)

b := Object getSlot("inspect")  // an old block, held but not run
getSlot("b") setScope(fresh("scope"))
check("block scope", getSlot("b") scope v)
getSlot("b") setScope(nil)
getSlot("b") setArgumentNames(list("ar" .. "g"))
check("block arguments", getSlot("b") argumentNames)
getSlot("b") setArgumentNames(list())
body := getSlot("b") message
getSlot("b") setMessage(message(fresh("body")) setCachedResult(fresh("cached")))
check("block body", getSlot("b") message cachedResult v)
getSlot("b") setMessage(body)

m := getSlot("b") message
m setCachedResult(fresh("cached result"))
check("cached result", m cachedResult v)
m removeCachedResult
args := m arguments
m appendArg(message(appended))
check("appended argument", m arguments last)
m setArguments(args)
m setName("write" .. "ln2")
check("name", m name)
m setName("writeln")
last := m
while(last next, last = last next)
last setNext(message(tail))
check("next", last next)
last setNext(nil)
label := m label
m setLabel("label " .. "of m")
check("label", m label)
m setLabel(label)

check("restored", getSlot("b") message code)
