// A folder of *Test.io files run by DirectoryCollector: the report and its
// summary line; the program goes on and ends with status 1 because a test
// failed.
Date secondsToRun := method(call evalArgAt(0); 0.25)
d := DirectoryCollector with("unittest_suite")
writeln(d path, " ", d testFiles map(name), " ", DirectoryCollector path == System launchPath)
writeln(try(DirectoryCollector with("nowhere") testFiles) error)
writeln(TestSuite == DirectoryCollector, " ", TestSuite type)
r := TestSuite with("unittest_suite") run
writeln("after the run: ", r)
