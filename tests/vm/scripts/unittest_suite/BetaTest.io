BetaTest := UnitTest clone do(testB := method(assertNil(nil)))
