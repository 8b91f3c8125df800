-- n coroutines started, each pausing once (all n suspended together), then
-- each resumed to its end.
local n = tonumber(arg[1])
local done = 0
local coros = {}
for i = 1, n do
  local c = coroutine.create(function() coroutine.yield(); done = done + 1 end)
  coros[i] = c
  coroutine.resume(c)
end
for i = 1, n do coroutine.resume(coros[i]) end
print(done)
