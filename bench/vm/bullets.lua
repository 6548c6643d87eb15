-- A bullet-hell pattern, as bench/vm/bullets.gpa: bullets are tables in a list, removed by moving
-- the last into their place; dcos and dsin written out (x * pi / 180, zero within the maths
-- epsilon), the comparisons allowing the epsilon (0.00001) as the script's do.
local E = 0.00001
local sin, cos, pi = math.sin, math.cos, math.pi
local function snap(r)
  if math.abs(r) < E then return 0.0 end
  return r
end
local function Bullet(x, y, dir, spd)
  return {px = x, py = y, hsp = snap(cos(dir * pi / 180)) * spd, vsp = -snap(sin(dir * pi / 180)) * spd, t = 0}
end

return function(n)
  local bullets = {}
  local hits, grazes = 0, 0
  local ply = 200
  for f = 0, n - 1 do
    if f % 3 == 0 then
      for k = 0, 7 do bullets[#bullets + 1] = Bullet(160, 60, f * 7 + k * 45, 2 + k % 2) end
    end
    local plx = 160 + snap(sin(f * 0.02)) * 100
    local i = 1
    while i <= #bullets do
      local b = bullets[i]
      b.t = b.t + 1
      b.px = b.px + b.hsp
      b.py = b.py + (b.vsp + snap(sin(b.t * 0.1)) * 0.5)
      local dx = b.px - plx
      local dy = b.py - ply
      local d2 = dx * dx + dy * dy
      local gone = false
      if d2 - 16 < -E then
        hits = hits + 1
        gone = true
      elseif d2 - 400 < -E then
        grazes = grazes + 1
      end
      if b.px + 8 < -E or b.px - 328 > E or b.py + 8 < -E or b.py - 248 > E then gone = true end
      if gone then
        local last = bullets[#bullets]
        bullets[#bullets] = nil
        if i <= #bullets then bullets[i] = last end
      else
        i = i + 1
      end
    end
  end
  return hits * 100000 + grazes * 10 + #bullets
end
