// File, Directory and Path, each case on a fresh fixture in a temporary folder.
System setEnvironmentVariable("TZ", "UTC")
stress := System getEnvironmentVariable("IO_GC_STRESS")
home := Directory currentWorkingDirectory
tmp := Path with("/tmp", "core_file_directory_" .. (Date clone now asNumber * 1000000) asString(0, 0) .. if(stress, "s", ""))
fresh := method(
    Directory setCurrentWorkingDirectory(home)
    if(Directory exists(tmp), Directory with(tmp) remove)
    Directory with(tmp) create
    Directory setCurrentWorkingDirectory(tmp)
    File with("notes.txt") setContents("one\ntwo\nthree\n")
    File with("abc.txt") setContents("abc")
    File with("empty.txt") create
    File with("crlf.txt") setContents("a\r\nb\r\n")
    Directory clone createSubdirectory("sub") createSubdirectory("deep") fileNamed("c.io") setContents("c")
    File with("sub/a.io") setContents("1")
    File with("sub/b.txt") setContents("b")
    File clone popen("touch -d @1000000000 notes.txt; touch -d @86400 abc.txt; ln -s notes.txt link.txt") close
)
case := method(label, b,
    fresh
    e := try(r := b call)
    writeln(label, " => ", if(e, "raised: " .. e error, r))
)

case("appendToContents", block(File with("abc.txt") appendToContents("d", "e") contents))
case("appendToContents closes", block(File with("fresh.txt") appendToContents("x") isOpen))
case("asBuffer", block(list(File with("notes.txt") asBuffer, File with("abc.txt") asBuffer isMutable)))
case("asBuffer missing", block(File with("nope.txt") asBuffer))
case("at", block(f := File with("notes.txt") openForReading; list(f at(4), f position, f at(99))))
case("at closed", block(File with("notes.txt") at(0)))
case("at negative", block(File with("notes.txt") openForReading at(-1)))
case("atPut", block(File with("abc.txt") openForUpdating atPut(1, 66) close contents))
case("atPut read-only", block(File with("abc.txt") openForReading atPut(0, 65)))
case("baseName", block(list(File with("sub/a.b.c") baseName, File with("noext") baseName size)))
case("close", block(f := File with("notes.txt") openForReading; list(f close isOpen, f close == f)))
case("containingDirectory", block(File with("sub/a.io") containingDirectory path))
case("contents of a folder", block(File with("sub") contents))
case("copyToPath", block(
    File with("abc.txt") copyToPath("copy.txt")
    File with("abc.txt") copyToPath("notes.txt")
    list(File with("copy.txt") contents, File with("notes.txt") contents)))
case("copyToPath missing source", block(
    e := try(File with("nope.txt") copyToPathWithoutYielding("c2.txt"))
    list(e error, File exists("nope.txt"), File exists("c2.txt"))))
case("create", block(list(File with("new.txt") create exists, File with("abc.txt") create contents)))
case("create in a missing folder", block(File with("nope/new.txt") create))
case("descriptor", block(list(File with("notes.txt") descriptor, File standardError descriptor)))
case("exists", block(list(File with("notes.txt") exists, File with("sub") exists, File exists("nope.txt"))))
case("popen status", block(
    p := File clone popen("echo hi; exit 3")
    a := list(p exitStatus, p readLine, p mode)
    p close
    a appendSeq(list(p exitStatus, p termSignal))))
case("popen lines", block(p := File clone popen("printf 'a\\nb\\n'"); a := list(p readLines); p close; a append(p exitStatus)))
case("popen missing command", block(q := File with("nonexistentcmd 2>/dev/null") popen; list(q readLine, q close exitStatus)))
case("popen signal", block(p := File clone popen("kill -9 $$"); p close; list(p exitStatus, p termSignal)))
case("popen write", block(p := File clone popen("true"); e := try(p write("x")); p close; e error))
case("flush", block(
    f := File with("new.txt") open
    f write("abc")
    a := File with("new.txt") contents size
    f flush
    list(a, File with("new.txt") contents size)))
case("foreach", block(f := File with("abc.txt") openForReading; s := ""; f foreach(i, b, s = s .. i .. "=" .. b .. " "); s))
case("foreach and foreachLine count past continue", block(
    s := ""
    File with("notes.txt") openForReading foreach(i, b, if(b == 10, continue); s = s .. i .. ":" .. b .. " ")
    t := ""
    File with("notes.txt") openForReading foreachLine(i, l, if(l == "two", continue); t = t .. i .. ":" .. l .. " ")
    list(s, t)))
case("foreachLine", block(
    f := File with("notes.txt") openForReading
    r := f foreachLine(i, l, writeln(i, ":", l); i * 10)))
case("foreachLine break", block(f := File with("notes.txt") openForReading; f foreachLine(l, if(l == "two", break)); f readLine))
case("foreachLine closed", block(File with("notes.txt") foreachLine(l, l)))
case("ids", block(list(File with("notes.txt") userId type, File with("notes.txt") groupId type)))
case("groupId missing", block(File with("nope.txt") groupId))
case("isAtEnd", block(
    f := File with("abc.txt") openForReading
    a := list(f isAtEnd, f readLine, f isAtEnd)
    f positionAtEnd
    a append(f isAtEnd)))
case("file types", block(list(File with("sub") isDirectory, File with("notes.txt") isRegularFile, File with("notes.txt") isPipe, File with("notes.txt") isSocket, File with("notes.txt") isDirectory)))
case("isDirectory missing", block(File with("nope.txt") isDirectory))
case("isLink", block(list(File with("link.txt") isLink, File with("notes.txt") isLink)))
case("isLink missing", block(File with("nope.txt") isLink))
case("isOpen", block(list(File with("notes.txt") isOpen, File with("notes.txt") openForReading isOpen)))
case("dates", block(list(File with("notes.txt") lastDataChangeDate, File with("abc.txt") lastAccessDate asNumber, File with("notes.txt") lastInfoChangeDate type)))
case("mode", block(list(File clone mode, File with("abc.txt") openForReading mode, File with("abc.txt") openForAppending mode, File standardOutput mode)))
case("moveTo", block(f := File with("abc.txt"); list(f moveTo("moved.txt") path, File exists("abc.txt"), File with("moved.txt") contents)))
case("moveTo missing", block(File with("nope.txt") moveTo("x.txt")))
case("name", block(list(File with("sub/deep/c.io") name, File with("a/b/") name)))
case("open", block(File clone open("made.txt") mode))
case("open in a missing folder", block(File with("nope/x.txt") open))
case("open an existing folder", block(list("open", "openForUpdating", "openForAppending") map(n, try(File with("sub") perform(n)) error)))
case("openForAppending", block(File with("abc.txt") openForAppending write("Z") rewind write("Q") close contents))
case("openForReading", block(File with("notes.txt") openForReading readLine))
case("openForReading missing", block(File with("nope.txt") openForReading))
case("openForUpdating", block(File with("abc.txt") openForUpdating write("X") close contents))
case("openForUpdating path", block(File clone openForUpdating("fresh.txt") path))
case("parentDirectory", block(list(File with("sub/deep/c.io") parentDirectory path, File with("a.io") parentDirectory path size)))
case("position", block(f := File with("notes.txt") openForReading; f readLine; list(f position, f positionAtEnd position)))
case("position closed", block(File with("notes.txt") position))
case("protectionMode", block(list(File with("sub") protectionMode toBase(8), File with("notes.txt") isUserExecutable, File with("sub") isUserExecutable)))
case("readBuffer", block(
    f := File with("notes.txt") openForReading
    a := f readBufferOfLength(3)
    b := f readStringOfLength(100)
    list(a, a isMutable, b size, b isMutable, f readStringOfLength(1))))
case("readLine", block(f := File with("abc.txt") openForReading; list(f readLine, f readLine, File with("crlf.txt") openForReading readLine size)))
case("readLine closed", block(File with("abc.txt") readLine))
case("readLines", block(list(File with("notes.txt") readLines, File with("empty.txt") readLines)))
case("readLines opens", block(f := File with("notes.txt"); f readLines; list(f isOpen, f mode)))
case("readLines from position", block(g := File with("notes.txt") openForReading; g readLine; g readLines))
case("readLines missing", block(File with("nope.txt") readLines))
case("readToBufferLength", block(
    f := File with("notes.txt") openForReading
    b := Sequence clone
    list(f readToBufferLength(b, 5), f readToBufferLength(b, 100), b size)))
case("readToBufferLength closed", block(File with("notes.txt") readToBufferLength(Sequence clone, 5)))
case("readToEnd", block(f := File with("notes.txt") openForReading; f readLine; list(f readToEnd(2), f readToEnd size)))
case("readToEnd closed", block(File with("notes.txt") readToEnd))
case("remove", block(list(File with("abc.txt") remove exists, File with("nope.txt") remove path)))
case("remove a full folder", block(File with("sub") remove))
case("reopen", block(
    r := File with("log.txt") reopen(File temporaryFile, "w")
    r write("captured") flush
    File with("log.txt") contents))
case("reopen a non-File", block(File with("x") reopen(3)))
case("reopen failing", block(File with("nope/x.txt") reopen(File temporaryFile, "r")))
case("rewind", block(f := File with("abc.txt") openForReading; f readLine; f rewind readLine))
case("setContents", block(list(File with("notes.txt") setContents("new") contents, File with("fresh.txt") setContents("") exists)))
case("setPath", block(File clone setPath("sub/a.io") contents))
case("setPath non-Sequence", block(File clone setPath(3)))
case("setPosition", block(f := File with("notes.txt") openForReading; list(f setPosition(4) readLine, f setPosition(100) position)))
case("setPosition negative", block(File with("notes.txt") openForReading setPosition(-1)))
case("streaming", block(
    out := File with("copy.txt") open
    src := File with("notes.txt") setStreamDestination(out)
    a := src streamDestination == out
    src startStreaming
    out close
    list(a, File with("copy.txt") contents size)))
case("size", block(f := File with("abc.txt"); a := f size; f setContents("abcdef"); list(a, f size, f stat size, File with("notes.txt") size)))
case("size missing", block(File with("nope.txt") size))
case("standard streams", block(list(File standardInput path, File standardOutput path, File standardError path, File standardOutput == File standardOutput, File standardError == File standardError)))
case("standardOutput write", block(File standardOutput write("x", "y\n") == File standardOutput))
case("stat missing", block(File with("nope.txt") stat))
case("streamReadSize", block(list(File streamReadSize, File hasSlot("statSize"))))
case("streamTo a Sequence", block(b := Sequence clone; File with("abc.txt") streamTo(b); b))
case("streaming lets other coroutines run between chunks", block(
    File streamReadSize = 1
    dest := Object clone do(log := list(); write := method(c, log append(c)))
    coroDoLater(4 repeat(dest log append("-"); yield))
    File with("abc.txt") streamTo(dest)
    ran := 0
    done := false
    coroDoLater(while(done not, ran = ran + 1; yield))
    runs := list("streamTo", "streamToWithoutYielding", "copyToPath", "copyToPathWithoutYielding") map(n,
        before := ran
        File with("abc.txt") perform(n, if(n beginsWithSeq("stream"), Sequence clone, "copy.txt"))
        n .. " " .. (ran - before))
    done = true
    yield
    File streamReadSize = 65536
    list(dest log join, runs, File with("copy.txt") contents)))
case("temporaryFile", block(t := File temporaryFile; t write("tmp") rewind; list(t readLine, t path, t mode)))
case("thisSourceFile", block(File thisSourceFile name))
case("truncateToSize", block(list(File with("notes.txt") truncateToSize(3) contents, File with("abc.txt") truncateToSize(5) contents size, File with("nope.txt") truncateToSize(3) exists)))
case("with", block(list(File with("notes.txt") path, File with("notes.txt") isOpen, File with("sub/../notes.txt") path)))
case("write", block(f := File with("new.txt") open; f write("a", "b") write("c") close contents))
case("write wide text as UTF-8", block(
    f := File with("wide.txt") open; f write("é€", "😀", "ab") close
    c := File with("wide.txt") contents asUTF8
    File with("wide2.txt") setContents("é") appendToContents("€", "😀")
    list(c sizeInBytes, c == "é€😀ab" asUTF8, File with("wide2.txt") contents asUTF8 sizeInBytes)))
case("write closed", block(File with("abc.txt") write("x")))
case("write read-only", block(File with("abc.txt") openForReading write("x")))
case("write a Number", block(File with("abc.txt") open write(3)))
case("asFile", block("notes.txt" asFile readLines))

case("Directory ancestors", block(list(Directory with("sub/deep") accessibleAncestors map(path), Directory with("a/b/c") ancestorDirectories map(path), Directory ancestorDirectories)))
case("Directory at", block(list(Directory with("sub") at("a.io") path, Directory with("sub") at("deep") type, Directory with("sub") at("nope"))))
case("Directory create", block(list(Directory with("made") create exists, Directory with("sub") create path, Directory with("a/b/c") create)))
case("Directory createFileNamed", block(f := Directory with("sub") createFileNamed("n.txt"); list(f path, f exists)))
case("Directory createIfAbsent", block(Directory with("a/b/c") createIfAbsent exists))
case("Directory createSubdirectory", block(list(Directory with("sub") createSubdirectory("kid") path, Directory with("sub/kid") exists)))
case("Directory createSubdirectory on a file", block(Directory clone createSubdirectory("notes.txt")))
case("Directory createSubdirectory failing", block(Directory with("notes.txt") createSubdirectory("q")))
case("Directory working folder", block(a := Directory setCurrentWorkingDirectory("sub"); list(a, File exists("a.io"), Directory currentWorkingDirectory lastPathComponent, Directory setCurrentWorkingDirectory("nope"))))
case("Directory listings", block(list(Directory with("sub") directories map(path), Directory with("sub") fileNames sort, Directory with("sub") files map(path) sort, Directory with("sub") localItems map(name) sort)))
case("Directory named", block(list(Directory with("sub") directoryNamed("zzz") path, Directory directoryNamed("sub") path, Directory with("sub") fileNamed("a.io") contents, Directory with("sub") fileNamed("zz.txt") exists)))
case("Directory exists", block(list(Directory with("sub") exists, Directory with("notes.txt") exists, Directory exists("nope"))))
case("Directory filesWithExtension", block(list(Directory with("sub") filesWithExtension("io") map(name), Directory with("sub") filesWithExtension(".txt") map(name))))
case("Directory folderNamed", block(Directory with("sub") folderNamed("deep") path))
case("Directory folderNamedCreateIfAbsent", block(Directory deprecatedWarning := nil; d := Directory with("sub") folderNamedCreateIfAbsent("kid"); Directory deprecatedWarning := File getSlot("deprecatedWarning"); list(d path, d exists)))
case("Directory folders", block(Directory with("sub") folders map(name)))
case("Directory isAccessible", block(list(Directory with("sub") isAccessible, Directory with("nope") isAccessible)))
case("Directory items", block(list(Directory with("sub") items map(name) sort, Directory with("sub") items select(name == "..") first path)))
case("Directory items missing", block(Directory with("nope") items))
case("Directory moveTo", block(d := Directory with("sub") moveTo("renamed"); list(d path, Directory exists("sub"), d fileNames sort)))
case("Directory moveTo missing", block(Directory with("nope") moveTo("x")))
case("Directory names", block(list(Directory with("sub/deep") name, Directory name, Directory path)))
case("Directory parentDirectory", block(list(Directory with("sub/deep") parentDirectory path, Directory with("sub") parentDirectory path, Directory parentDirectory, Directory with("/") parentDirectory path)))
case("Directory parents", block(Directory with("a/b") parents map(path)))
case("Directory accessibleParents", block(Directory with("sub/deep") accessibleParents map(path)))
case("Directory recursiveFilesOfTypes", block(Directory with("sub") recursiveFilesOfTypes(list(".io")) map(path) sort))
case("Directory remove", block(Directory with("sub") remove exists))
case("Directory links to folders", block(
    Directory with("keep") create fileNamed("k.txt") setContents("k")
    File clone popen("ln -s ../keep sub/out; ln -s .. sub/deep/loop") close
    seen := list()
    Directory with("sub") walk(i, seen append(i path))
    a := list(seen sort, Directory with("sub") recursiveFilesOfTypes(list(".io", ".txt")) map(path) sort)
    Directory with("sub") remove
    a appendSeq(list(Directory exists("sub"), File with("keep/k.txt") contents))))
case("Directory remove missing", block(Directory with("nope") remove))
case("Directory setPath", block(Directory clone setPath("sub") size))
case("Directory setPath non-Sequence", block(Directory clone setPath(3)))
case("Directory keeps its path out of its slots", block(
    d := Directory with("a")
    list(d slotNames, d asString containsSeq("path"), File with("a/b") parentDirectory slotNames, d path, d setPath("sub") clone path)))
case("Directory size missing", block(Directory with("nope") size))
case("Directory walk", block(seen := list(); Directory with("sub") walk(i, seen append(i path)); seen sort))
case("Directory with", block(Directory with("sub/deep") fileNames))

case("Path absolute", block(list(Path absolute("a/b") beginsWithSeq(tmp), Path absolute("/q"))))
case("Path isPathAbsolute", block(list(Path isPathAbsolute("/x"), Path isPathAbsolute("x"), Path isPathAbsolute(""), Path isPathAbsolute(nil))))
case("Path thisSourceFilePath", block(Path thisSourceFilePath lastPathComponent))
case("Path type", block(list(Path type, Path hasDriveLetters)))
case("Path with", block(list(Path with("a", "b", "c.txt"), Path with("a/", "/b", nil, "c/"), Path with("/", "x"), Path with("a", "../b") isMutable)))
case("Path with a Number", block(Path with("a", 3)))

Directory setCurrentWorkingDirectory(home)
Directory with(tmp) remove
writeln(Directory exists(tmp))
