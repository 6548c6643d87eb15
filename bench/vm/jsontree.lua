-- A document tree walked as data, as bench/vm/jsontree.gpa: tables, pairs, the arrays marked in
-- a weak set (Lua tables do not tell arrays from records).
local arrays = setmetatable({}, {__mode = "k"})
local function Node(depth, seed)
  local kids = {}
  arrays[kids] = true
  local node = {id = seed, label = "n" .. seed, weight = seed % 7, info = {a = seed % 5, tag = "m"}, kids = kids}
  if depth > 0 then
    for c = 0, 2 do kids[#kids + 1] = Node(depth - 1, seed * 3 + c) end
  end
  return node
end
local walk
walk = function(node)
  local sum = 0
  for _, v in pairs(node) do
    local t = type(v)
    if t == "table" then
      if arrays[v] then
        for j = 1, #v do sum = sum + walk(v[j]) end
      else
        sum = sum + walk(v)
      end
    elseif t == "string" then
      sum = sum + #v
    else
      sum = sum + v
    end
  end
  return sum
end
return function(n)
  local tree = Node(5, 1)
  local total = 0
  for _ = 1, n do total = total + walk(tree) end
  return total
end
