// Digests of Sequences and files.
Sequence do(
    md5String := method(MD5 clone appendSeq(self) md5String)
    md5 := method(MD5 clone appendSeq(self) md5)
)
// The file read in chunks of 64 KiB.
File md5String := method(
    d := MD5 clone
    openForReading
    while(isAtEnd not, d appendSeq(readBufferOfLength(65536)))
    close
    d md5String
)
