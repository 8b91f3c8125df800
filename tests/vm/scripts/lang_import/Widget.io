Widget := 42
