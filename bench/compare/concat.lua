local n = tonumber(arg[1])
local s = ""
for i = 1, n do s = s .. "x" .. (i % 10) end
print(string.format("%d %s", #s, string.sub(s, -4)))
