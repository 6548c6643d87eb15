-- Ring buffers of positions, as bench/vm/trail.gpa: each trail a table with its two arrays (from
-- 0) and push and length as closures over it.
local function Trail(cap)
  local t = {xs = {}, ys = {}, cap = cap, head = 0, count = 0}
  for i = 0, cap - 1 do t.xs[i] = 0; t.ys[i] = 0 end
  t.push = function(x, y)
    t.xs[t.head] = x
    t.ys[t.head] = y
    t.head = (t.head + 1) % t.cap
    if t.count < t.cap then t.count = t.count + 1 end
  end
  t.length = function()
    local s = 0
    local prev = (t.head - 1 + t.cap) % t.cap
    local k = 1
    while k < t.count do
      local i = (prev - 1 + t.cap) % t.cap
      s = s + math.abs(t.xs[prev] - t.xs[i]) + math.abs(t.ys[prev] - t.ys[i])
      prev = i
      k = k + 1
    end
    return s
  end
  return t
end
return function(n)
  local trails = {}
  for k = 0, 5 do trails[k] = Trail(16 + k * 7) end
  local total = 0
  for f = 0, n - 1 do
    for k = 0, 5 do
      local t = trails[k]
      local m = f % 100
      t.push((f * (3 + k)) % 320, (m * m + k * 7) % 240)
      if (f + k) % 4 == 0 then total = total + t.length() end
    end
  end
  return total
end
