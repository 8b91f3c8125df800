-- Two actors, each counting n times and yielding after each count: a
-- round-robin over the ones still running takes them in turn.
local n = tonumber(arg[1])
local count = 0
local function actor()
  for _ = 1, n do
    count = count + 1
    coroutine.yield()
  end
end
local queue = {coroutine.create(actor), coroutine.create(actor)}
while #queue > 0 do
  local c = table.remove(queue, 1)
  coroutine.resume(c)
  if coroutine.status(c) ~= "dead" then queue[#queue + 1] = c end
end
print(count)
