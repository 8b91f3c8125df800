writeln("helper.io is not a test file")
