local n = tonumber(arg[1])
local caught = 0
for i = 1, n do
  local ok = pcall(function() error("bad " .. i) end)
  if not ok then caught = caught + 1 end
end
print(caught)
