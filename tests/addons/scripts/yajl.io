# Yajl: every JSON number is a Number, the text goes to YAJL unchanged and as
# UTF-8, YajlGen refuses what would break it, asJson writes only JSON.

# numbers
list("2147483648", "-2147483649", "0.12345678901", "9007199254740993", "-0.0", "1e-400") foreach(t,
    n := Yajl parseJson(t)
    list(t, n type, n) println
)

# control characters inside strings are refused, whitespace between tokens is not
list(
    Yajl parseJson("[\"a\tb\"]") message split("\n") first,
    Yajl parseJson("// c\n[1]") message split("\n") first,
    Yajl parseJson("[1,\n\t2]")
) foreach(println)

# wide text is parsed as UTF-8; strings come back as their UTF-8 bytes
s := Yajl parseJson("[\"é☃\", {\"clé\": 1}]")
list(s first size, s first asHex, s at(1) keys first asHex, Yajl parseJson("\"\\u00e9\"") asHex) println

# bytes after a NUL are text too
YajlGen clone pushString(Sequence clone append(0) append(65)) generate println

# the whole message of a failed parse
Yajl parseJson("[1 2]") message println

# closing what is not open raises, and the generator goes on working
g := YajlGen clone
list(
    try(g closeArray) error,
    try(g closeMap) error,
    try(g openArray closeMap) error
) foreach(println)
g pushInteger(5) closeArray generate println
YajlGen clone pushInteger(5) generate println
# nesting stops before YAJL's limit
g := YajlGen clone
e := try(200 repeat(g openArray))
list(e error, g generate size) println
g openArray openMap pushString("k") openArray closeArray closeMap closeArray generate println

# integers keep 64 bits; what is no integer raises
list(3000000000, -3000000000, 2 ** 53, 1e18) foreach(n, YajlGen clone pushInteger(n) generate println)
list(try(YajlGen clone pushInteger(1/0)) error, try(YajlGen clone pushInteger(0/0)) error) foreach(println)

# asJson writes UTF-8 and refuses what JSON cannot hold
list("é" asJson, "é" asJson size, "é" asUTF8 asJson, "a☃" asJson asUTF8 asHex) println
list(try((1/0) asJson) error, try((-1/0) asJson) error, try((0/0) asJson) error, try(list(1, 0/0) asJson) error) foreach(println)

# a round trip
v := Map clone atPut("name", "José") atPut("list", list(1, 2.5, nil, true, list()))
back := Yajl parseJson(v asJson)
list(v asJson, back at("list"), back at("name") asHex) println

# a parse whose event handler raises stops there; the parser can be used again
y := Yajl clone
y addValue := method(v, if(v == 3, Exception raise("three")); resend)
list(try(y parse("[1, 2, 3, 4]")) error, y root) println
y parse("[5]") root println

# parses that end half way, and a long one, with collections between
for(i, 1, 30, Yajl parseJson("[1, [2, {\"a\": [\"x\", {\"b\": ") type)
big := Yajl parseJson("[" .. (list setSize(3000) map(i, v, i) join(",")) .. "]")
Collector collect
list(big size, big last, Yajl parseJson("{\"deep\": [[[[[[1]]]]]]}") at("deep") flatten) println
