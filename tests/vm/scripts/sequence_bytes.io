// asCharacter of 0-255 is one byte (ascii); concatenations stay one byte per item.
case := method(label, b,
    e := try(r := b call)
    writeln(label, " => ", if(e, "raised: " .. e error, r))
)
case("encodings", block(list(0, 127, 128, 255, 256, 955, 70000) map(n, n asCharacter encoding)))
case("item sizes", block(list(128, 255, 256) map(n, n asCharacter itemSize)))
case("values", block(list(128, 200, 255, 256, 70000) map(n, n asCharacter at(0))))
case("a concatenation", block(s := "\0" .. 255 asCharacter; list(s itemSize, s size, s sizeInBytes)))
case("bits of 255", block(list(0, 7, 8, 9, 15) map(i, ("\0" .. 255 asCharacter) bitAt(i))))
case("bits of 240", block(list(8, 11, 12, 15) map(i, ("\0" .. 240 asCharacter) bitAt(i))))
case("appended to a buffer", block(b := "" asMutable; list(129, 65, 255) foreach(n, b appendSeq(n asCharacter)); list(b size, b asHex)))

// A Mandelbrot bitmap (the shootout's PBM body), one byte per 8 pixels,
// written byte by byte with write(asCharacter).
size := 16
stress := System getEnvironmentVariable("IO_GC_STRESS")
path := "/tmp/sequence_bytes_" .. (Date clone now asNumber * 1000000) asString(0, 0) .. if(stress, "s", "") .. ".pbm"
out := File with(path) openForWriting
for(y, 0, size - 1,
    bits := 0; bitNum := 0
    for(x, 0, size - 1,
        zr := 0; zi := 0; cr := 2 * x / size - 1.5; ci := 2 * y / size - 1
        escaped := false
        50 repeat(if(escaped not,
            t := zr * zr - zi * zi + cr; zi = 2 * zr * zi + ci; zr = t
            if(zr * zr + zi * zi > 4, escaped = true)))
        bits = (bits << 1) | if(escaped, 0, 1)
        bitNum = bitNum + 1
        if(bitNum == 8, out write(bits asCharacter); bits = 0; bitNum = 0)))
out close
bytes := File with(path) contents
writeln("bitmap ", bytes size, " bytes: ", bytes asHex)
File with(path) remove
