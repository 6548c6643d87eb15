-- A physics step with forces as closures, as bench/vm/forces.gpa: each force a closure over its
-- settings table, the bodies tables from a constructor function; the script's comparisons allow
-- the maths epsilon (0.00001), so these do too.
local E = 0.00001
local function Body(k)
  return {x = 40 + (k * 23) % 560, y = 50 + (k * 37) % 300, vx = k % 5 - 2, vy = 0, fx = 0, fy = 0}
end
return function(n)
  local grav = {g = 0.25}
  local drag = {c = 0.02}
  local spring = {k = 0.01, ax = 320, ay = 200}
  local forces = {
    [0] = function(b) b.fy = b.fy + grav.g end,
    function(b)
      b.fx = b.fx - b.vx * drag.c
      b.fy = b.fy - b.vy * drag.c
    end,
    function(b)
      b.fx = b.fx + (spring.ax - b.x) * spring.k
      b.fy = b.fy + (spring.ay - b.y) * spring.k
    end,
  }
  local bodies = {}
  for k = 0, 23 do bodies[k] = Body(k) end
  for f = 0, n - 1 do
    for i = 0, 23 do
      local b = bodies[i]
      b.fx = 0
      b.fy = 0
      for j = 0, 2 do forces[j](b) end
      b.vx = b.vx + b.fx
      b.vy = b.vy + b.fy
      b.x = b.x + b.vx
      b.y = b.y + b.vy
      if b.y - 470 > E then
        b.y = 470
        b.vy = -b.vy * 0.6
      end
      if b.x < -E then
        b.x = 0
        b.vx = -b.vx
      elseif b.x - 640 > E then
        b.x = 640
        b.vx = -b.vx
      end
    end
    if f % 50 == 49 then
      local b = bodies[f % 24]
      b.vy = b.vy - 12
    end
  end
  local total = 0
  for i = 0, 23 do
    local b = bodies[i]
    total = total + math.floor(b.x * 100) + math.floor(b.y * 100)
  end
  return total
end
