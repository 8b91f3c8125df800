// MD5 and SHA1 over every byte of a Sequence: text as UTF-8, number
// Sequences as stored; files in chunks; HMAC with any key.
writeln("abc" hash type)
MD5; SHA1
writeln("abc" hash type, " ", "abc" hash size)

// text outside ASCII hashes as its UTF-8 bytes
writeln("é" md5String, " ", "é" asUTF8 md5String, " ", "é" asUCS4 md5String)
writeln("éa" sha1String, " ", "é" sha1String)
// number Sequences hash their bytes: "abc" as uint8 items, "abcd" as one uint32
bytes := Sequence clone setItemType("uint8") setEncoding("number") append(97) append(98) append(99)
writeln(bytes md5String, " ", Sequence clone setItemType("uint32") setEncoding("number") append(1684234849) md5String)
// a NUL inside is hashed like any other byte
writeln("a\0b" md5String)
// the digest of a digest's bytes
writeln("abc" md5 md5String, " ", "abc" md5 encoding)

m := MD5 clone appendSeq("ab")
writeln(m md5String == m md5String, " ", m md5 asHex == m md5String, " ", MD5 clone md5String == "" md5String)
writeln(try(MD5 clone appendSeq) error)
writeln(try(SHA1 clone appendSeq(nil)) error)
writeln(try(SHA1 hmac(nil, "x")) error)
writeln(SHA1 hmac("ké", "data") asHex, " ", SHA1 hmac("k" asUTF8, "d") == SHA1 hmac("k", "d"))
s := SHA1 clone appendSeq("abc")
writeln(SHA1 hmac("key", "x") size, " ", s sha1String, " ", s hmac("", "") asHex == SHA1 hmac("", "") asHex)

// files of more than one chunk, and missing ones
name := "digests_" .. System thisProcessPid .. ".txt"
File with(name) setContents("hello\n" repeated(20000))
writeln(File with(name) md5String, " ", File with(name) sha1String)
File with(name) remove
writeln(try(File with(name) md5String) error containsSeq("unable to open file path"))
