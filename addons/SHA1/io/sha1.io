// Digests of Sequences and files; Sequence hash becomes the SHA-1 digest.
Sequence do(
    sha1String := method(SHA1 clone appendSeq(self) sha1String)
    sha1 := method(SHA1 clone appendSeq(self) sha1)
    hashString := getSlot("sha1String")
    hash := getSlot("sha1")
)
// The file read in chunks of 64 KiB.
File sha1String := method(
    d := SHA1 clone
    openForReading
    while(isAtEnd not, d appendSeq(readBufferOfLength(65536)))
    close
    d sha1String
)
