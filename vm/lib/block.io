// Block methods written in Io.
Block justSerialized := method(stream, stream write(code, "\n"))
