# SQLite3: the stored path is what opens, clones start closed, SQL and results
# are UTF-8, NULL is nil, BLOBs keep every byte.

# exec and the name lists on a database not yet open open its path
db := SQLite3 clone setPath("first.db")
db exec("create table k (v)")
list(db isOpen, db path, File with("first.db") exists, File with("create table k (v)") exists) println
db close
list(SQLite3 clone setPath("first.db") tableNames, File with("k") exists) println
list(SQLite3 clone setPath("first.db") columnNamesOfTable("k"), SQLite3 clone setPath("first.db") viewNames) println

# a failed open leaves the database closed, with the reason in error
bad := SQLite3 clone open("no/such/folder/x.db")
list(bad isOpen, bad error, bad exec("select 1"), bad isOpen) println

# a clone starts closed and keeps path and timeout
db := SQLite3 clone setTimeoutSeconds(1.5) open(":memory:")
db exec("create table t (a)")
c := db clone
list(c isOpen, c path, c timeoutSeconds, db isOpen) println
c exec("create table t (a)")
list(c error, c tableNames, db tableNames) println

# open with a path moves to that database
db2 := SQLite3 clone open(":memory:")
db2 exec("create table gone (a)")
list(db2 open("second.db") tableNames, db2 path, db2 exec("create table here (a)") size, db2 close open tableNames) println

# UTF-8 both ways
list(db exec("select 'é' as e, 'naïve ☃' as s") first at("s"), db exec("select length('é') as n") first at("n")) println
db exec("insert into t values ('über')")
db exec("select a from t where a = 'über'") size println

# NULL is nil, text 'NULL' stays text; a BLOB keeps its bytes
r := db exec("select null as n, 'NULL' as t, x'00ff41' as b") first
list(r at("n"), r at("t"), r at("b") size, r at("b") at(1), r hasKey("n")) println

# a table name is a value, not SQL
db exec("create table \"odd name\" (x, y)")
list(db columnNamesOfTable("odd name"), db columnNamesOfTable("t); drop table t; --"), db tableNames) println

# errors keep the rows so far; a later success clears them
list(db exec("select 1 as a; select * from nosuch; select 2 as b") map(keys), db error) println
list(db exec("select 3 as c") map(keys), db error) println
list(try(SQLite3 clone setTimeoutSeconds(0/0)) error, try(db exec(nil)) error) println

# debugging shows each statement and each failure
db debugOn exec("select * from nosuch")
db debugOff exec("select * from nosuch") println

# databases left open go with the collector
for(i, 1, 20, SQLite3 clone open(":memory:") exec("create table x (y)"))
db := nil; c := nil
Collector collect
"collected" println
