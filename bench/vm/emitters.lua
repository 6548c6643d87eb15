-- A particle emitter's update over an array of structs, as bench/vm/emitters.gpa: tables with an
-- update method (a closure over the table, as the script's method is bound to its struct). The
-- script's comparisons allow the maths epsilon (0.00001), so these do too.
local E = 0.00001
local function Particle(x, y, vx, vy, life)
  local p = {x = x, y = y, vx = vx, vy = vy, life = life, bounces = 0}
  p.update = function(g)
    p.vy = p.vy + g
    p.x = p.x + p.vx
    p.y = p.y + p.vy
    p.life = p.life - 1
  end
  return p
end
return function(n)
  local parts = {}
  for k = 0, 127 do
    parts[#parts + 1] = Particle(k * 5 % 640, 100 + k % 50, (k % 9 - 4) * 0.5, -(k % 7), 30 + k % 40)
  end
  local respawned = 0
  for f = 0, n - 1 do
    for i = 0, #parts - 1 do
      local p = parts[i + 1]
      p.update(0.25)
      if p.y - 400 > E then
        p.y = 400
        p.vy = -p.vy * 0.5
        p.bounces = p.bounces + 1
      end
      if p.x < -E or p.x - 640 > E then p.vx = -p.vx end
      if p.life <= E then
        p.x, p.y = 320, 100
        p.vx = (i % 9 - 4) * 0.5
        p.vy = -(f % 7)
        p.life = 30 + (i + f) % 40
        respawned = respawned + 1
      end
    end
  end
  local total = respawned * 1000
  for i = 1, #parts do
    local p = parts[i]
    total = total + math.floor(p.x) + math.floor(p.y) + p.bounces
  end
  return total
end
