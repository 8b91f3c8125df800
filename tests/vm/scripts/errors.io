// Uncaught errors end the script with a report on standard output.
e := try(Exception raise("boom"))
e error println
e type println
try(1 foo) error println
inner := method(Exception raise("deep"))
outer := method(inner)
outer
"not reached" println
