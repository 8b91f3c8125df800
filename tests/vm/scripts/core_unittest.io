// UnitTest assertions, runs and reports (the time figure is fixed by a stub).
Date secondsToRun := method(call evalArgAt(0); 0.25)
T := UnitTest clone
show := method(label, e, writeln(label, " => ", if(e, e error, "passes")))
show("assertEquals", try(T assertEquals(1 + 1, 3)))
show("assertEquals str", try(T assertEquals("ab", "a" .. "c")))
show("assertEquals ok", try(T assertEquals(2, 1 + 1)))
show("assertEquals msg", try(T assertEquals(1, 2, message(f(x, y)))))
writeln(T assertEquals(1, 1))
show("assertEqualsWithinDelta", try(T assertEqualsWithinDelta(1, 1.5, 0.1)))
show("assertEqualsWithinDelta ok", try(T assertEqualsWithinDelta(1, 1.05, 0.1)))
show("assertFalse", try(T assertFalse(nil)))
show("assertNil", try(T assertNil(3)))
show("assertNotEquals", try(T assertNotEquals(2, 1 + 1)))
show("assertNotNil", try(T assertNotNil(nil)))
writeln("assertNotSame => ", try(T assertNotSame(nil, nil)) error split(" --> ") first)
show("assertRaisesException", try(T assertRaisesException(1 + 1)))
show("assertRaisesException ok", try(T assertRaisesException(Exception raise("x"))))
writeln(T assertRaisesException(Exception raise("x")) error)
show("assertSame ok", try(T assertSame("a", "a")))
writeln("assertSame => ", try(T assertSame(list(), list())) error split(" --> ") first)
show("assertTrue", try(T assertTrue(1)))
show("assertTrue cmp", try(T assertTrue(1 > 2)))
show("fail", try(T fail("custom")))
show("fail nil", try(T fail))
writeln(try(T fail("boom")) type)
show("knownBug", try(T knownBug(1 + 1 == 3)))
writeln(try(T knownBug(writeln("evaluated?"))) error)
BaseTest := UnitTest clone do(
  testZ := method(nil)
  testA := method(nil)
)
writeln(BaseTest testSlotNames)
SubTest := BaseTest clone do(testSub := method(nil))
writeln(SubTest testSlotNames)
writeln(UnitTest testSlotNames)
writeln(SubTest prepare keys, " ", SubTest prepare at("SubTest"))
DataTest := UnitTest clone do(testA := method(nil); testData := 5)
writeln(try(DataTest testSlotNames) error)
writeln(UnitTest setUp, " ", UnitTest tearDown, " ", UnitTest type, " ", UnitTest protos map(type))
writeln(TestSuite == DirectoryCollector, " ", TestSuite type)
writeln(try(RunnerMixIn run) error)
writeln(RunnerMixIn type, " ", TestRunner type, " ", DirectoryCollector type, " ", FileCollector type)
CalcTest := UnitTest clone do(
  setUp := method(writeln("[setUp]"); self n := 2)
  tearDown := method(writeln("[tearDown]"))
  testAdd := method(assertEquals(n + 2, 4))
  testBad := method(assertEquals(n + 2, 5))
  testErr := method(n nosuch)
  helper := method(writeln("never run"))
)
r := CalcTest run
writeln("run returned: ", r)
myTest := UnitTest clone do(testA := method(nil))
writeln(myTest type, " ", myTest testSlotNames)
myTest run
t := TestRunner clone setWidth(30)
t cases := Map with("XTest", list("testA", "testB"))
t runtime := 0.5
t error("XTest testB", try(Exception raise("bad")))
t printExceptions
t printSummary
u := TestRunner clone setWidth(30)
u cases := Map with("YTest", list("testA"))
u printSummary
WideTest := UnitTest clone do(
  test1 := method(nil); test2 := method(nil); test3 := method(nil); test4 := method(nil); test5 := method(nil)
)
tr := TestRunner clone
writeln(tr width, " ", tr cases, " ", tr exceptions, " ", tr runtime, " ", tr setWidth(3) == tr)
tr run(Map with("WideTest", list("test1", "test2", "test3", "test4", "test5")))
writeln("testCount=", tr testCount, " name=", tr name, " dots=", tr dots, " exceptions=", tr exceptions size)
t := TestRunner clone setWidth(4)
t success; t success; t error("XTest testY", try(Exception raise("bad"))); t success; t success
writeln
writeln(t dots, " ", t exceptions size, " ", t exceptions first first, " ", t exceptions first last error)
t := TestRunner clone
t cases := Map with("XTest", list("testY", "testZ"), "YTest", list("testQ"))
writeln(t testCount, " ", t name)
t cases := Map with("XTest", list("testY"))
writeln(t testCount, " ", t name)
t cases := Map clone
writeln("[", t name, "] ", t testCount)
writeln(try(TestRunner clone testCount) error)
list("T", "CalcTest", "WideTest", "BaseTest", "SubTest", "DataTest", "myTest") foreach(n, Lobby removeSlot(n))
ATest := UnitTest clone do(testA := method(assertTrue(true)))
BTest := UnitTest clone do(testB := method(assertFalse(false)))
m := FileCollector prepare
writeln(m keys sort, " ", m at("ATest"))
FileCollector run
SetupTest := UnitTest clone do(
  setUp := method(Exception raise("setUp broke"))
  testA := method(nil)
)
SetupTest run
writeln("not reached")
