// A word count over generated text, with objects, a Map and a sort.
n := System args at(1) asNumber
Counter := Object clone do(
  counts := nil
  init := method(counts = Map clone)
  add := method(w, counts atPut(w, counts at(w, 0) + 1))
)
c := Counter clone
seed := 7
for(i, 1, n, seed = (seed * 16807) % 2147483647; c add("w" .. (seed % 500)))
keys := c counts keys sortInPlace
top := keys select(k, c counts at(k) > n / 500) size
writeln(keys size, " ", top)
