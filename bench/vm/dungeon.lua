-- A dungeon generator, as bench/vm/dungeon.gpa: the player's generator (WELL512a seeded by the
-- LCG, irandom from two draws, irandom_range as the low end plus irandom of the span), the map a
-- table of columns indexed from 0.
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or ""
local well512 = dofile(here .. "well512.lua")
local seed, irandom = well512.seed, well512.irandom
local function irandom_range(a, b) return a + irandom(b - a) end
local min, max = math.min, math.max
return function(n)
  local total = 0
  for r = 0, n - 1 do
    seed(r + 1)
    local g = {}
    for x = 0, 39 do
      local col = {}
      for y = 0, 29 do col[y] = 1 end
      g[x] = col
    end
    local rx, ry, rw, rh = {}, {}, {}, {}
    local rooms = 0
    for _ = 1, 30 do
      local w = irandom_range(4, 9)
      local h = irandom_range(3, 7)
      local x = irandom_range(1, 38 - w)
      local y = irandom_range(1, 28 - h)
      local hit = false
      for k = 1, rooms do
        if x <= rx[k] + rw[k] and rx[k] <= x + w and y <= ry[k] + rh[k] and ry[k] <= y + h then
          hit = true
          break
        end
      end
      if not hit then
        for xx = x, x + w - 1 do
          local col = g[xx]
          for yy = y, y + h - 1 do col[yy] = 0 end
        end
        local cx, cy = x + w // 2, y + h // 2
        if rooms > 0 then
          local px, py = rx[rooms] + rw[rooms] // 2, ry[rooms] + rh[rooms] // 2
          for xx = min(px, cx), max(px, cx) do g[xx][py] = 0 end
          for yy = min(py, cy), max(py, cy) do g[cx][yy] = 0 end
        end
        rooms = rooms + 1
        rx[rooms], ry[rooms], rw[rooms], rh[rooms] = x, y, w, h
      end
    end
    local floors, edges = 0, 0
    for x = 1, 38 do
      for y = 1, 28 do
        if g[x][y] == 0 then
          floors = floors + 1
        elseif g[x - 1][y] == 0 or g[x + 1][y] == 0 or g[x][y - 1] == 0 or g[x][y + 1] == 0 then
          edges = edges + 1
        end
      end
    end
    total = total + floors + 3 * edges + 100 * rooms
  end
  return total
end
