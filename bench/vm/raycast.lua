-- A tile raycaster, as bench/vm/raycast.gpa: the map a table of tables indexed from 0, the cast
-- a local function, degrees as dcos and dsin take them (x * pi / 180); the comparisons allow
-- the maths epsilon (0.00001), and cos and sin give 0 below it, as the script's do.
local E = 0.00001
local floor, abs, cos, sin, pi = math.floor, math.abs, math.cos, math.sin, math.pi
local function cast(map, px, py, a)
  local rdx, rdy = cos(a * pi / 180), sin(a * pi / 180)
  if abs(rdx) < E then rdx = 0.0 end
  if abs(rdy) < E then rdy = 0.0 end
  local mx, my = floor(px), floor(py)
  local ddx, ddy = abs(1 / rdx), abs(1 / rdy)
  local stx, sty, sx, sy
  if rdx < -E then
    stx = -1
    sx = (px - mx) * ddx
  else
    stx = 1
    sx = (mx + 1 - px) * ddx
  end
  if rdy < -E then
    sty = -1
    sy = (py - my) * ddy
  else
    sty = 1
    sy = (my + 1 - py) * ddy
  end
  local side
  repeat
    if sx - sy < -E then
      sx = sx + ddx
      mx = mx + stx
      side = 0
    else
      sy = sy + ddy
      my = my + sty
      side = 1
    end
  until map[mx][my] == 1
  local dist
  if side == 0 then dist = sx - ddx else dist = sy - ddy end
  return floor(240 / (dist + 0.05)) + side
end
return function(n)
  local w = 24
  local map = {}
  for i = 0, w - 1 do
    map[i] = {}
    for j = 0, w - 1 do
      local solid = 0
      if i * j * (w - 1 - i) * (w - 1 - j) == 0 then
        solid = 1
      elseif (i * 7 + j * 11) % 13 == 0 then
        solid = 1
      end
      map[i][j] = solid
    end
  end
  local total = 0
  for f = 0, n - 1 do
    local c, s = cos(f * 1.75 * pi / 180), sin(f * 1.75 * pi / 180)
    if abs(c) < E then c = 0.0 end
    if abs(s) < E then s = 0.0 end
    local px, py = 12.5 + 3 * c, 12.5 + 3 * s
    local dir = f * 1.75 + 0.37
    for k = 0, 47 do
      total = total + cast(map, px, py, dir + (k - 24) * 1.25)
    end
  end
  return total
end
