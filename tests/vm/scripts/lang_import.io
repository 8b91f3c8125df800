// Loading protos by name from the search path, and the do-family on files.

// nothing beside the script: unknown names raise as before
e := try(Widget); writeln(e error)
writeln(try(3 fooBar) error)
writeln(Lobby getSlot("forward") == Importer getSlot("autoImportingForward"))
writeln(Importer paths first == "", " ", Importer paths last == System launchPath)

// a folder on the search path: each file loads once, on first use
Importer addSearchPath("lang_import") == Importer paths
writeln(Importer paths last endsWithSeq("/lang_import"), " ", Importer paths last beginsWithSeq("/"))
writeln(Greeter hi)
writeln(Greeter hi)
writeln(Widget + 1)
e := try(Thing); writeln(e error)
writeln(Importer FileImporter import("Nope"), " ", Importer FolderImporter import("Nope"))
writeln(Importer importers map(importsFrom), " ", Importer FileImporter ioFileSuffixes)
writeln(try(Importer import(message(Foo))) error)
Importer removeSearchPath("lang_import")
writeln(Importer paths detect(p, p endsWithSeq("/lang_import")))

// switched off, the VM's own text
Importer turnOff
writeln(Lobby hasLocalSlot("forward"), " ", try(NoSuchUpper) error)
Importer turnOn
writeln(Lobby hasLocalSlot("forward"))

// the do-family on files
o := Object clone
writeln(o doFile("lang_import/inc.io"), " ", o v, " ", Lobby hasLocalSlot("v"))
f := method(doFile("lang_import/inc.io"))
writeln(f, " ", hasSlot("v"))
g := method(x := doFile("lang_import/ret.io"); writeln("not reached ", x); 7)
writeln(g)
writeln(doFile("lang_import/inner.io"))
writeln(try(doFile("missing.io")) error)
writeln(isLaunchScript, " ", System launchScript, " ", System launchPath == Importer paths at(1))
y := 5; o := Object clone
writeln(o lexicalDo(z := y + 1) == o, " ", o z, " ", o protos size)

// addons: none are installed
writeln(AddonLoader addonFor("NoSuchAddonXyz"), " ", AddonLoader hasAddonNamed("NoSuchAddonXyz"), " ", AddonLoader searchPaths first)
writeln(AddonLoader appendSearchPath("myaddons") == AddonLoader, " ", AddonLoader searchPaths last, " ", Addon clone setName("Foo") dllName)
writeln(Importer FolderImporter import("NoSuchAddonXyz"), " ", AddonLoader loadAddonNamed("NoSuchAddonXyz"))
