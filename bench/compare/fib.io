fib := method(n, if(n < 2, n, fib(n - 1) + fib(n - 2)))
writeln(fib(System args at(1) asNumber))
