local n = tonumber(arg[1])
local s = 0
for i = 1, n do local p = {x = i, y = i * 2}; s = s + p.x + p.y end
print(s % 1000000)
