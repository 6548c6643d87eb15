-- A bit-packed tile map, as bench/vm/bitmap.gpa: the two maps as upvalues (the script's globals),
-- tables of words from 0, Lua's integer bit operators.
local map, nxt
local function tile_get(x, y)
  local w = map[y * 4 + x // 15]
  return (w >> ((x % 15) * 2)) & 3
end
local function tile_set(x, y, v)
  local i = y * 4 + x // 15
  local sh = (x % 15) * 2
  local w = nxt[i]
  local old = (w >> sh) & 3
  nxt[i] = w ~ ((old ~ v) << sh)
end
return function(n)
  map, nxt = {}, {}
  for i = 0, 159 do
    map[i] = 0
    nxt[i] = 0
  end
  local seed = 11
  for y = 0, 39 do
    for x = 0, 59 do
      seed = (seed * 75 + 74) % 65537
      tile_set(x, y, seed % 4)
    end
  end
  map, nxt = nxt, map
  for p = 0, n - 1 do
    for y = 0, 39 do
      for x = 0, 59 do
        local v = tile_get(x, y)
        local c = 0
        if tile_get((x + 1) % 60, y) == v then c = c + 1 end
        if tile_get((x + 59) % 60, y) == v then c = c + 1 end
        if tile_get(x, (y + 1) % 40) == v then c = c + 1 end
        if tile_get(x, (y + 39) % 40) == v then c = c + 1 end
        if c < 2 then v = (v + 1 + p % 2) % 4 end
        tile_set(x, y, v)
      end
    end
    map, nxt = nxt, map
  end
  local total = 0
  for i = 0, 159 do total = total + map[i] * (i % 7 + 1) end
  return total
end
