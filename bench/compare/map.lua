local n = tonumber(arg[1])
local m, size = {}, 0
for i = 1, n do m["key" .. i] = i; size = size + 1 end
local s = 0
for i = 1, n do s = s + m["key" .. i] end
print(string.format("%d %d", size, s % 1000000))
