local n = tonumber(arg[1])
local l = {}
for i = 1, 30000 do l[#l + 1] = i end
local total = 0
for r = 1, n do
    local sq = {}
    for i, x in ipairs(l) do sq[i] = x * 2 + r end
    local odd = {}
    for _, x in ipairs(sq) do if x % 3 == 0 then odd[#odd + 1] = x end end
    total = total + #odd
end
print(total)
