// A folder of *Test.io files run by DirectoryCollector: the report, then
// status 1 because a test failed.
Date secondsToRun := method(call evalArgAt(0); 0.25)
d := DirectoryCollector with("unittest_suite")
writeln(d path, " ", d testFiles map(name), " ", DirectoryCollector path == System launchPath)
writeln(try(DirectoryCollector with("nowhere") testFiles) error)
writeln(TestSuite == DirectoryCollector, " ", TestSuite type)
TestSuite with("unittest_suite") run
writeln("not reached")
