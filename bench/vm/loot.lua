-- Loot drops and a shop, as bench/vm/loot.gpa: the loot tables, prices and stock as tables keyed
-- by name, the bag a list searched by a loop and kept sorted by table.sort.
local sort = table.sort
return function(n)
  local tables = {
    chest = {"gold", "gem", "potion", "sword", "shield", "potion", "gold", "gold"},
    crate = {"wood", "nail", "rope", "potion", "wood"},
    boss = {"crown", "gem", "gem", "sword", "gold"},
  }
  local prices = {gold = 1, gem = 25, potion = 8, sword = 40, shield = 35, wood = 2, nail = 1, rope = 3, crown = 120}
  local kinds = {"chest", "crate", "boss", "chest"}
  local stock, bag = {}, {}
  local seed, total = 1, 0
  for r = 0, n - 1 do
    seed = (seed * 75 + 74) % 65537
    local lst = tables[kinds[seed % 4 + 1]]
    local item = lst[seed % #lst + 1]
    total = total + prices[item]
    if stock[item] ~= nil then stock[item] = stock[item] + 1 else stock[item] = 1 end
    local found = false
    for i = 1, #bag do
      if bag[i] == item then found = true; break end
    end
    if not found then
      bag[#bag + 1] = item
      sort(bag)
    end
    if r % 16 == 15 then
      for key, c in pairs(stock) do
        total = total + c * prices[key]
        if c > 3 then stock[key] = 3 end
      end
      if #bag > 5 then table.remove(bag, 1) end
    end
  end
  return total + #bag * 1000 + #bag[1]
end
