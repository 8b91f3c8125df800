// Sandbox's settings; output inside goes through printCallback.
Sandbox do(
    newSlot("messageCount", 0)
    newSlot("timeLimit", 0)
    printCallback := method(text, write(text))
)
