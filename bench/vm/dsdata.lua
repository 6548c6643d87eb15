-- Data structures, as bench/vm/dsdata.gpa: the map a table keyed by text, the queue a table
-- with table.remove from the front, the grid a flat table.
return function(n)
  local m, l, g = {}, {}, {}
  for c = 0, 255 do g[c] = 0 end
  local keys = {}
  for k = 0, 31 do
    keys[k] = "item" .. tostring(k)
    m[keys[k]] = 0
  end
  local taken = 0
  for i = 0, n - 1 do
    local key = keys[i & 31]
    m[key] = m[key] + 1
    l[#l + 1] = i % 97
    if #l > 64 then
      taken = taken + l[1]
      table.remove(l, 1)
    end
    local gx, gy = i & 15, (i >> 4) & 15
    local c = gy * 16 + gx
    g[c] = g[c] + i % 5
  end
  local t = taken
  for k = 0, 31 do t = t + m[keys[k]] * (k + 1) end
  local sum = 0
  for c = 0, 255 do sum = sum + g[c] end
  return t + sum
end
