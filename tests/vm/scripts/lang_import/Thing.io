writeln("Thing.io ran")
