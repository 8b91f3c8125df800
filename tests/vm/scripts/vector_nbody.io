// The n-body simulation with positions and velocities in float64 vectors,
// using distanceTo, the in-place operators, square sum and pow (the in-place
// operators share one precedence level, left to right, hence the brackets). The energies
// are the well-known ones of this benchmark: -0.169075164, then -0.169087605
// after 1000 steps of 0.01.
v3 := method(x, y, z, Sequence clone setItemType("float64") setEncoding("number") append(x, y, z))
pi := 3.141592653589793
solarMass := 4 * pi * pi
year := 365.24
Body := Object clone do(
    with := method(p, v, m, b := self clone; b p := p; b v := v; b m := m * solarMass; b v *= year; b)
)
bodies := list(
    Body with(v3(0, 0, 0), v3(0, 0, 0), 1),
    Body with(v3(4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01),
        v3(1.66007664274403694e-03, 7.69901118419740425e-03, -6.90460016972063023e-05), 9.54791938424326609e-04),
    Body with(v3(8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01),
        v3(-2.76742510726862411e-03, 4.99852801234917238e-03, 2.30417297573763929e-05), 2.85885980666130812e-04),
    Body with(v3(1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01),
        v3(2.96460137564761618e-03, 2.37847173959480950e-03, -2.96589568540237556e-05), 4.36624404335156298e-05),
    Body with(v3(1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01),
        v3(2.68067772490389322e-03, 1.62824170038242295e-03, -9.51592254519715870e-05), 5.15138902046611451e-05)
)
// Offset the sun's momentum.
momentum := v3(0, 0, 0)
bodies foreach(b, momentum += (b v clone *= b m))
bodies first v = (momentum *= -1 / solarMass)

energy := method(
    e := 0
    bodies foreach(i, a,
        e = e + 0.5 * a m * (a v clone square sum)
        for(j, i + 1, bodies size - 1, b := bodies at(j); e = e - a m * b m / a p distanceTo(b p)))
    e
)

advance := method(dt,
    bodies foreach(i, a,
        for(j, i + 1, bodies size - 1,
            b := bodies at(j)
            d := a p clone -= b p
            mag := dt / (a p distanceTo(b p) pow(3))
            a v -= (d clone *= b m * mag)
            b v += (d *= a m * mag)))
    bodies foreach(b, b p += (b v clone *= dt))
)

writeln(energy asString(0, 9))
1000 repeat(advance(0.01))
writeln(energy asString(0, 9))
writeln(bodies first p itemType, " ", bodies first p size)
