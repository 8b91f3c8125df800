local n = tonumber(arg[1])
local Acc = {total = 0}
Acc.__index = Acc
function Acc:add(x) self.total = self.total + x end
local a = setmetatable({total = 0}, Acc)
for i = 1, n do a:add(i) end
print(a.total % 1000000)
