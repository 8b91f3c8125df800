local n = tonumber(arg[1])
local function makeAdder(k) return function(x) return x + k end end
local add3 = makeAdder(3)
local s = 0
for i = 1, n do s = add3(s) - 2 end
print(s)
