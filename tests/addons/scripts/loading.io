// Loading addons on first use: the search folders, the Addon helpers, what
// triggers loading, depends (a trailing newline, cycles, none), and each way
// a load fails. The folder io/addons beside this script holds the fixtures.
writeln(AddonLoader searchPaths first, " ", AddonLoader searchPaths at(1) endsWithSeq("/lib/io/addons"))
writeln(AddonLoader addons map(name) select(n, list("Liar", "PureIo", "Random", "MD5") contains(n)) sort)

a := AddonLoader addonFor("PureIo")
writeln(list(a name, a rootPath, a dllName, a dllPath, a addonPath, a sourcePath, a ioFilesPath))
writeln(list(a platform, a dllSuffix, a exists, a dependencies, a addonProtos, a ioFiles map(name)))
writeln(Addon clone setName("Foo") setRootPath("/r") dllPath, " ", Addon clone setName("Foo") setRootPath("/r") exists)
writeln(AddonLoader addonFor("Random") dllPath endsWithSeq("/lib/io/addons/Random/_build/dll/libIoRandom.so"))
writeln(AddonLoader addonFor("Fibber") name, " ", AddonLoader addonFor("Nope"), " ", AddonLoader hasAddonNamed("Liar"))

// only an unanswered capitalised name loads, whatever the receiver
writeln(try(nope) error)
writeln(try(Nope) error)
writeln(try(3 Nope) error)
writeln(Lobby getSlot("PureIo"), " ", Lobby hasSlot("PureIo"))
writeln(3 PureIo answer, " ", Lobby hasLocalSlot("PureIo"), " ", Protos Addons PureIo hasLocalSlot("PureIo"))
writeln(Protos Addons slotNames sort)

// an addon without a source folder loads; one whose source was not built does not
writeln(try(NotBuilt) error)
// the claimed name must exist after the load
writeln(try(Fibber) error)
// io files run in name order, their top-level slots visible everywhere;
// a depends naming a built-in proto (Range, as Regex's does) needs no addon
writeln(Order, " ", order)
// a depends file ending in a newline still loads its last name
writeln(NlDep, " ", Protos Addons hasLocalSlot("Random"))
// depends on each other: each loads once, the cycle ends at the addon being loaded
writeln(CycleA partner type, " ", CycleB partnerWhenLoaded, " ", AddonLoader loading)
// no depends file: nothing to load first
writeln(NoDepends)
// a library that is not one, or that has no init function
writeln(try(BadDll) error)
writeln(try(NoInit) error)
// an io file that raises: the error reaches the caller, the import path goes
e := try(Failing)
writeln(e error, " ", Importer paths detect(p, p endsWithSeq("Failing/io")), " ", AddonLoader loading)
writeln(AddonLoader loadAddonNamed("Nope"), " ", AddonLoader loadAddonNamed("PureIo") answer)

// the list of addons is kept from its first use
AddonLoader appendSearchPath("later") appendSearchPath("later")
writeln(AddonLoader searchPaths last, " ", AddonLoader searchPaths select(== "later") size)
