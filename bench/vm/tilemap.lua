-- A tile map's collision scan, as bench/vm/tilemap.gpa: the map and the movers in global tables,
-- the box scan in a global function.
local floor = math.floor
function tile_hits(x, y)
  local c = 0
  for tx = floor(x / 16), floor((x + 11) / 16) do
    for ty = floor(y / 16), floor((y + 11) / 16) do
      if grid[tx][ty] == 1 then c = c + 1 end
    end
  end
  return c
end
return function(n)
  tw, th, hits = 40, 30, 0
  grid = {}
  for i = 0, tw - 1 do
    grid[i] = {}
    for j = 0, th - 1 do
      local solid = i == 0 or j == 0 or i == tw - 1 or j == th - 1 or (i * 7 + j * 13) % 17 == 0
      grid[i][j] = solid and 1 or 0
    end
  end
  mx, my, hs, vs = {}, {}, {}, {}
  for k = 0, 23 do
    mx[k] = k * 53 % 560 + 20
    my[k] = k * 31 % 400 + 20
    hs[k] = k % 7 - 3
    vs[k] = k % 5 - 2
  end
  for _ = 0, n - 1 do
    for k = 0, 23 do
      local nx = mx[k] + hs[k]
      if tile_hits(nx, my[k]) > 0 then
        hs[k] = -hs[k]
        hits = hits + 1
      else
        mx[k] = nx
      end
      local ny = my[k] + vs[k]
      if tile_hits(mx[k], ny) > 0 then
        vs[k] = -vs[k]
        hits = hits + 1
      else
        my[k] = ny
      end
    end
  end
  local total = hits * 1000
  for k = 0, 23 do total = total + mx[k] + my[k] end
  return total
end
