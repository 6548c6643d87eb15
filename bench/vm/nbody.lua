-- Float maths over several structs, as bench/vm/nbody.gpa.
return function(n)
  local function body(x, y, vx, vy, m) return {x = x, y = y, vx = vx, vy = vy, m = m} end
  local b = {[0] = body(0, 0, 0, 0, 10), body(1, 0, 0, 0.5, 1), body(0, 2, -0.4, 0, 1),
             body(-3, 0, 0, -0.3, 1), body(0, -4, 0.25, 0, 1)}
  for _ = 1, n do
    for i = 0, 4 do
      local bi = b[i]
      for j = i + 1, 4 do
        local bj = b[j]
        local dx = bi.x - bj.x
        local dy = bi.y - bj.y
        local d2 = dx * dx + dy * dy + 0.01
        local mag = 0.01 / (d2 * math.sqrt(d2))
        bi.vx = bi.vx - dx * bj.m * mag
        bi.vy = bi.vy - dy * bj.m * mag
        bj.vx = bj.vx + dx * bi.m * mag
        bj.vy = bj.vy + dy * bi.m * mag
      end
    end
    for i = 0, 4 do
      local bi = b[i]
      bi.x = bi.x + 0.01 * bi.vx
      bi.y = bi.y + 0.01 * bi.vy
    end
  end
  local t = 0
  for i = 0, 4 do t = t + b[i].x + b[i].y end
  return math.floor(t * 1000000)
end
