-- A physics step over vector structs, as bench/vm/vecphys.gpa: vectors as tables from a
-- constructor function, the library's functions returning a new table each, the with block's body
-- written against the body's table. Comparisons allow the maths epsilon (0.00001) as ours do.
local E = 0.00001
local sqrt, floor, max, min = math.sqrt, math.floor, math.max, math.min
local function Vec2(x, y) return {x = x, y = y} end
local function vec_add(a, b) return Vec2(b.x + a.x, b.y + a.y) end
local function vec_sub(a, b) return Vec2(a.x - b.x, a.y - b.y) end
local function vec_scale(a, s) return Vec2(a.x * s, a.y * s) end
local function vec_len(a) return sqrt(a.x * a.x + a.y * a.y) end
local function Body(k)
  return {pos = Vec2(k % 8 * 60 + 40, k // 8 * 50 + 30), vel = Vec2(k % 5 - 2, k % 3 - 1), mass = k % 4 + 1, hits = 0}
end
return function(n)
  local bodies = {}
  for k = 0, 47 do bodies[#bodies + 1] = Body(k) end
  local g, centre = Vec2(0, 0.25), Vec2(320, 240)
  for _ = 1, n do
    for i = 1, #bodies do
      local b = bodies[i]
      local d = vec_sub(centre, b.pos)
      local l = vec_len(d)
      if l - 1 > E then b.vel = vec_add(b.vel, vec_scale(d, 0.5 / (l * b.mass))) end
      b.vel = vec_add(b.vel, g)
      b.vel = vec_scale(b.vel, 0.99)
      b.pos = vec_add(b.pos, b.vel)
      if b.pos.y - 470 > E then
        b.pos.y = 470
        b.vel.y = -b.vel.y * 0.8
        b.hits = b.hits + 1
      end
      if b.pos.x - 10 < -E or b.pos.x - 630 > E then
        b.vel.x = -b.vel.x
        b.pos.x = max(10, min(630, b.pos.x))
        b.hits = b.hits + 1
      end
    end
  end
  local total = 0
  for i = 1, #bodies do
    local b = bodies[i]
    total = total + floor(b.pos.x) + floor(b.pos.y) + b.hits * 1000
  end
  return total
end
