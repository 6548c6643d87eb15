-- Flood fill of a tile grid with a stack, as bench/vm/flood.gpa.
return function(n)
  local w = 64
  local g = {}
  for i = 0, w - 1 do
    g[i] = {}
    for j = 0, w - 1 do
      if (i * i + 3 * j * j + i * j) % 9 == 0 then g[i][j] = 1 else g[i][j] = 0 end
    end
  end
  g[32][32] = 0
  local count = 0
  for r = 0, n - 1 do
    local mark = r + 2
    local st = {2080}
    while #st > 0 do
      local k = st[#st]
      st[#st] = nil
      local i, j = k // w, k % w
      local v = g[i][j]
      if v ~= 1 and v < mark then
        g[i][j] = mark
        count = count + 1
        if i > 0 then st[#st + 1] = k - w end
        if i < w - 1 then st[#st + 1] = k + w end
        if j > 0 then st[#st + 1] = k - 1 end
        if j < w - 1 then st[#st + 1] = k + 1 end
      end
    end
  end
  return count
end
