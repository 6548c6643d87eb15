-- A spatial hash, as bench/vm/spatial.gpa: tables indexed from 0, a bucket emptied by clearing
-- its entries; the comparisons allow the maths epsilon (0.00001), as the script's do.
local E = 0.00001
local floor, max, min = math.floor, math.max, math.min
return function(n)
  local cells, cn = {}, {}
  for c = 0, 191 do
    cells[c] = {}
    cn[c] = 0
  end
  local ex, ey, evx, evy = {}, {}, {}, {}
  for i = 0, 149 do
    ex[i] = i * 97 % 640 + 0.5
    ey[i] = i * 61 % 480 + 0.5
    evx[i] = i % 7 - 3 + 0.5
    evy[i] = i % 5 - 2 + 0.25
  end
  local hits = 0
  for _ = 1, n do
    for c = 0, 191 do
      local b = cells[c]
      for q = cn[c], 1, -1 do b[q] = nil end
      cn[c] = 0
    end
    for i = 0, 149 do
      local x = ex[i] + evx[i]
      if x < -E then x = x + 640 elseif x - 640 >= -E then x = x - 640 end
      ex[i] = x
      local y = ey[i] + evy[i]
      if y < -E then y = y + 480 elseif y - 480 >= -E then y = y - 480 end
      ey[i] = y
      local c = floor(x / 40) + floor(y / 40) * 16
      local m = cn[c] + 1
      cells[c][m] = i
      cn[c] = m
    end
    for i = 0, 149 do
      local cx, cy = floor(ex[i] / 40), floor(ey[i] / 40)
      for gx = max(cx - 1, 0), min(cx + 1, 15) do
        for gy = max(cy - 1, 0), min(cy + 1, 11) do
          local b = cells[gx + gy * 16]
          for q = 1, #b do
            local j = b[q]
            if j > i then
              local dx, dy = ex[j] - ex[i], ey[j] - ey[i]
              if dx * dx + dy * dy - 400 < -E then hits = hits + 1 end
            end
          end
        end
      end
    end
  end
  return hits
end
