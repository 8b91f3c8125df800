// Number methods written in Io.
Number do(
    combinations := method(r,
        rf := r factorial
        if(r > self, return 0)
        factorial / (rf * (self - r) factorial)
    )
    permutations := method(r,
        d := self - r
        if(d < 0, return 0)
        factorial / d factorial
    )
    minMax := method(low, high, min(high) max(low))
)
