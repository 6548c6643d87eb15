-- Steering agents round a patrol route, as bench/vm/steer.gpa: agents are tables, the maths
-- helpers written out as a Lua game writes them (degrees, y down), the comparison allowing the
-- maths epsilon (0.00001) as the script's does.
local E = 0.00001
local sqrt, atan, cos, sin, pi, floor, min, fmod = math.sqrt, math.atan, math.cos, math.sin, math.pi, math.floor,
  math.min, math.fmod
local function point_distance(x1, y1, x2, y2)
  local dx, dy = x2 - x1, y2 - y1
  return sqrt(dx * dx + dy * dy)
end
local function point_direction(x1, y1, x2, y2)
  local e = atan(y2 - y1, x2 - x1) * 180 / pi
  if e > 0 then return 360 - e end
  return -e
end
local function angle_difference(a, b) return fmod(fmod(a - b, 360) + 540, 360) - 180 end
local function clamp(v, lo, hi)
  if v < lo then return lo end
  if v > hi then return hi end
  return v
end
local function lerp(a, b, t) return a + (b - a) * t end
local function lengthdir_x(len, dir) return len * cos(dir * pi / 180) end
local function lengthdir_y(len, dir) return -len * sin(dir * pi / 180) end

return function(n)
  local wx = {40, 40, 280, 280, 160}
  local wy = {200, 40, 40, 200, 120}
  local agents = {}
  for k = 0, 15 do
    agents[k + 1] = {px = 20 + k * 17, py = 100 + k % 4 * 10, dir = k * 22, target = k % 5, spd = 0}
  end
  local arrivals = 0
  for _ = 1, n do
    for k = 1, 16 do
      local a = agents[k]
      local tx, ty = wx[a.target + 1], wy[a.target + 1]
      local d = point_distance(a.px, a.py, tx, ty)
      if d - 12 < -E then
        a.target = (a.target + 1) % 5
        arrivals = arrivals + 1
      end
      local want = point_direction(a.px, a.py, tx, ty)
      a.dir = (a.dir + clamp(angle_difference(want, a.dir), -6, 6) + 360) % 360
      a.spd = lerp(a.spd, min(4, d / 16), 0.1)
      a.px = a.px + lengthdir_x(a.spd, a.dir)
      a.py = a.py + lengthdir_y(a.spd, a.dir)
    end
  end
  local total = arrivals * 1000
  for k = 1, 16 do total = total + floor(agents[k].px) + floor(agents[k].py) end
  return total
end
