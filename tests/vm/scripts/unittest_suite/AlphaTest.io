AlphaTest := UnitTest clone do(
    testOne := method(assertTrue(true))
    testTwo := method(assertEquals(1, 2))
)
