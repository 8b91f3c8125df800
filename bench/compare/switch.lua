-- n yield/resume pairs between the main coroutine and one other.
local n = tonumber(arg[1])
local count = 0
local c = coroutine.wrap(function() while true do count = count + 1; coroutine.yield() end end)
for i = 1, n do c() end
print(count)
