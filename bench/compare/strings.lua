local n = tonumber(arg[1])
local parts = {}
for i = 1, n do parts[#parts + 1] = "w" .. i end
local text = table.concat(parts, ",")
local back = {}
for w in string.gmatch(text, "[^,]+") do back[#back + 1] = w end
local b = {}
for _, w in ipairs(back) do b[#b + 1] = w end
print(string.format("%d %d", #back, #table.concat(b)))
