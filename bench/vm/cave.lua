-- A cave map by cellular automaton, as bench/vm/cave.gpa: the two grids as tables indexed
-- x * h + y, the copy back by a loop.
return function(n)
  local w, h = 40, 30
  local a, b = {}, {}
  local total = 0
  for r = 0, n - 1 do
    local seed = r * 7919 + 1
    for x = 0, w - 1 do
      for y = 0, h - 1 do
        seed = (seed * 75 + 74) % 65537
        if x == 0 or y == 0 or x == w - 1 or y == h - 1 or seed % 100 < 45 then a[x * h + y] = 1 else a[x * h + y] = 0 end
      end
    end
    for i = 0, w * h - 1 do b[i] = a[i] end
    for _ = 1, 4 do
      for x = 1, w - 2 do
        for y = 1, h - 2 do
          local c = 0
          for dx = -1, 1 do
            for dy = -1, 1 do c = c + a[(x + dx) * h + y + dy] end
          end
          local v = a[x * h + y]
          c = c - v
          if c > 4 then b[x * h + y] = 1 elseif c < 4 then b[x * h + y] = 0 else b[x * h + y] = v end
        end
      end
      for i = 0, w * h - 1 do a[i] = b[i] end
    end
    for i = 0, w * h - 1 do total = total + a[i] end
    for x = 1, w - 2 do
      for y = 1, h - 2 do
        if a[x * h + y] == 0 then
          local s = 0
          for i = x - 1, x + 1 do
            for j = y - 1, y + 1 do s = s + a[i * h + j] end
          end
          if s <= 1 then total = total + 1 end
        end
      end
    end
  end
  return total
end
