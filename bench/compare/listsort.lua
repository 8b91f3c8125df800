local n = tonumber(arg[1])
local l = {}
local seed = 42
for i = 1, n do seed = (seed * 16807) % 2147483647; l[#l + 1] = seed end
table.sort(l)
print(string.format("%d %d %d", l[1], l[#l], #l))
