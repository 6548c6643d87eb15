-- An event dispatcher, as bench/vm/events.gpa: listener lists of closures (a counter's methods
-- close over its table, as the script's are bound to their struct).
local function Counter(w)
  local c = {weight = w, total = 0, heals = 0}
  c.on_hit = function(v)
    c.total = c.total + v * c.weight
    return c.total % 7
  end
  c.on_heal = function(v)
    c.heals = c.heals + 1
    c.total = c.total - v
    return c.heals % 3
  end
  return c
end
local function on_tick(v) return v * 2 + 1 end
return function(n)
  local lists = {[0] = {}, {}, {}, {}}
  local cs = {}
  for k = 0, 5 do
    local c = Counter(k + 1)
    local l = lists[k % 4]
    l[#l + 1] = c.on_hit
    l = lists[(k + 1) % 4]
    l[#l + 1] = c.on_heal
    cs[#cs + 1] = c
  end
  lists[3][#lists[3] + 1] = on_tick
  lists[1][#lists[1] + 1] = on_tick
  local acc = 0
  for f = 0, n - 1 do
    local list = lists[f % 4]
    local v = f % 17
    for k = 1, #list do acc = acc + list[k](v) end
    if f % 50 == 49 then
      local l0 = lists[0]
      local h = table.remove(l0, 1)
      l0[#l0 + 1] = h
    end
  end
  for k = 1, #cs do acc = acc + cs[k].total + cs[k].heals end
  return acc
end
