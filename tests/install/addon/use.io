writeln(Hello greet("Io"), " ", twice(21), " ", Hello type, " ", Random type)
