-- An inventory of structs sorted and trimmed, as bench/vm/inventory.gpa: tables, table.sort with
-- a comparator, table.remove.
local function by_value(a, b)
  if a.value ~= b.value then return a.value > b.value end
  return a.id < b.id
end
return function(n)
  local total = 0
  for r = 0, n - 1 do
    local items = {}
    for k = 0, 39 do
      local s = (k * 37 + r * 11) % 101
      items[#items + 1] = {id = k, weight = s % 13 + 1, value = (s % 17) * 3}
    end
    table.sort(items, by_value)
    local budget, kept = 60, 0
    for k = 1, #items do
      local it = items[k]
      if it.weight <= budget then
        budget = budget - it.weight
        kept = kept + it.value
      end
    end
    local k = 1
    while k <= #items do
      if items[k].weight < 4 then table.remove(items, k) else k = k + 1 end
    end
    total = total + kept + #items + items[1].id
  end
  return total
end
