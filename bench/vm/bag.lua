-- An inventory kept sorted by item id, as bench/vm/bag.gpa: tables, table.insert, table.remove,
-- a table as the log.
local insert, remove = table.insert, table.remove
return function(n)
  local bag, log = {}, {}
  local total = 0
  for t = 0, n - 1 do
    local id = (t * 37 + t // 7) % 23
    local k, at = 0, -1
    while k < #bag do
      local slot_id = bag[k + 1].id
      if slot_id == id then at = k; break end
      if slot_id > id then break end
      k = k + 1
    end
    if at >= 0 then
      local s = bag[at + 1]
      s.count = s.count + 1
      if s.count > 4 then
        remove(bag, at + 1)
        log[#log + 1] = id
        if #log > 16 then remove(log, 1) end
      end
    else
      insert(bag, k + 1, {id = id, count = 1})
    end
    if t % 11 == 10 and #bag > 8 then
      local s = remove(bag)
      total = total + s.id * s.count
    end
    local want = id % 5
    for j = 1, #log do
      if log[j] == want then total = total + 1; break end
    end
  end
  for k = 1, #bag do total = total + bag[k].id * bag[k].count * k end
  for j = 1, #log do total = total + log[j] end
  return total
end
