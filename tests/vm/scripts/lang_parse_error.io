// The whole file is parsed before any of it runs.
"not printed" println
ok := 1
point(x) := 5
