-- A dungeon generator, as bench/vm/dungeon.gpa: the player's generator (WELL512a seeded by the
-- LCG, irandom from two draws, irandom_range as the low end plus irandom of the span), the map a
-- table of columns indexed from 0.
local M = 0xFFFFFFFF
local s, idx = {}, 0
local function seed(v)
  for i = 0, 15 do
    v = ((v * 214013 + 2531011) & M) >> 16
    s[i] = v
  end
  idx = 0
end
local function well()
  local i = idx
  local a = s[i]
  local c = s[(i + 13) & 15]
  local b = a ~ c ~ ((a << 16) & M) ~ ((c << 15) & M)
  c = s[(i + 9) & 15]
  c = c ~ (c >> 11)
  a = b ~ c
  s[i] = a
  local d = a ~ ((a << 5) & 0xDA442D24)
  i = (i + 15) & 15
  local e = s[i]
  s[i] = (e ~ b ~ d ~ (e << 2) ~ (b << 18) ~ (c << 28)) & M
  idx = i
  return s[i]
end
local function irandom(n)
  local low = well()
  local high = well() & 0x7FFFFFFF
  return ((high << 32) | low) % (n + 1)
end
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
