-- A word count over generated text, with objects, a table and a sort.
local n = tonumber(arg[1])
local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({counts = {}}, Counter) end
function Counter:add(w) self.counts[w] = (self.counts[w] or 0) + 1 end
local c = Counter.new()
local seed = 7
for i = 1, n do seed = (seed * 16807) % 2147483647; c:add("w" .. (seed % 500)) end
local keys = {}
for k in pairs(c.counts) do keys[#keys + 1] = k end
table.sort(keys)
local top = 0
for _, k in ipairs(keys) do if c.counts[k] > n / 500 then top = top + 1 end end
print(string.format("%d %d", #keys, top))
