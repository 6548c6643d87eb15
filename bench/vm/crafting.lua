-- An inventory with crafting, as bench/vm/crafting.gpa: the inventory a table keyed by name,
-- recipes tables with their needs as lists of {name, count}.
local function Recipe(out, n, needs) return {out = out, n = n, needs = needs} end

return function(n)
  local recipes = {
    Recipe("plank", 4, {{"wood", 1}}),
    Recipe("stick", 4, {{"plank", 2}}),
    Recipe("torch", 4, {{"stick", 1}, {"coal", 1}}),
    Recipe("pick", 1, {{"stick", 2}, {"stone", 3}}),
    Recipe("furnace", 1, {{"stone", 8}}),
    Recipe("ingot", 1, {{"ore", 1}, {"coal", 2}}),
  }
  local gather = {"wood", "stone", "coal", "wood", "ore", "stone", "wood"}
  local inv = {}
  local crafted = 0
  for r = 0, n - 1 do
    for g = 0, 2 do
      local name = gather[(r * 3 + g) % 7 + 1]
      if inv[name] ~= nil then
        inv[name] = inv[name] + 1 + r % 2
      else
        inv[name] = 1 + r % 2
      end
    end
    for k = 1, #recipes do
      local rec = recipes[k]
      local needs = rec.needs
      local ok = true
      for j = 1, #needs do
        local need = needs[j]
        if inv[need[1]] == nil or inv[need[1]] < need[2] then
          ok = false
          break
        end
      end
      if ok then
        for j = 1, #needs do
          local need = needs[j]
          inv[need[1]] = inv[need[1]] - need[2]
        end
        if inv[rec.out] ~= nil then
          inv[rec.out] = inv[rec.out] + rec.n
        else
          inv[rec.out] = rec.n
        end
        crafted = crafted + 1
      end
    end
    if inv.torch ~= nil and inv.torch > 0 then inv.torch = inv.torch - 1 end
  end
  local names = {"wood", "stone", "coal", "ore", "plank", "stick", "torch", "pick", "furnace", "ingot"}
  local total = crafted * 1000
  for i = 1, #names do
    if inv[names[i]] ~= nil then total = total + inv[names[i]] * i end
  end
  return total
end
