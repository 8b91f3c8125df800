writeln("inner ran")
doRelativeFile("inner2.io")
