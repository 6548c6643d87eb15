-- A particle update over an array of structs, as bench/vm/particles.gpa. The script's number
-- comparisons allow the maths epsilon (0.00001), so these do too.
return function(n)
  local E = 0.00001
  local function clamp(v, lo, hi)
    if lo > v then v = lo end
    if hi < v then return hi end
    return v
  end
  local function lerp(a, b, t) return a + (b - a) * t end
  local function point_distance(x1, y1, x2, y2)
    local dx, dy = x2 - x1, y2 - y1
    return math.sqrt(dx * dx + dy * dy)
  end
  local ps = {}
  for k = 0, 199 do
    ps[#ps + 1] = {x = k * 3 % 640, y = k * 4 % 480, vx = k % 7 - 3, vy = 0, a = 0, size = 1}
  end
  local total = 0
  for _ = 1, n do
    for k = 1, #ps do
      local p = ps[k]
      p.vy = p.vy + 0.2
      p.x = clamp(p.x + p.vx, 0, 640)
      p.y = clamp(p.y + p.vy, 0, 480)
      if p.y - 480 >= -E then p.vy = -p.vy * 0.8 end
      if p.x <= E or p.x - 640 >= -E then p.vx = -p.vx end
      p.a = lerp(p.a, 1, 0.1)
      local d = point_distance(math.floor(p.x), math.floor(p.y), 320, 240)
      p.size = math.max(0.5, math.min(2, d / 100, p.a * 3))
      total = total + math.floor(d)
      if p.size - 1 > E then total = total + 1000000 end
    end
  end
  return total
end
