// List methods drawing from the Lobby's Random.
List do(
    shuffleInPlace := method(
        for(i, 0, size - 1, swapIndices(i, Random value(i, size) floor))
        self
    )
    shuffle := method(itemCopy shuffleInPlace)
    anyOne := method(at(Random value(0, size) floor))
)
