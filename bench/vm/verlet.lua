-- A rope by Verlet integration, as bench/vm/verlet.gpa: tables indexed from 0; the floor's
-- comparison allows the maths epsilon (0.00001), as the script's does.
local E = 0.00001
return function(n)
  local np = 24
  local x, y, ox, oy = {}, {}, {}, {}
  for i = 0, np - 1 do
    x[i] = 100 + i * 8
    y[i] = 50
    ox[i] = x[i]
    oy[i] = y[i]
  end
  for f = 0, n - 1 do
    if f % 60 == 30 then x[np - 1] = x[np - 1] + 15 end
    for i = 1, np - 1 do
      local vx = (x[i] - ox[i]) * 0.99
      local vy = (y[i] - oy[i]) * 0.99 + 0.4
      ox[i] = x[i]
      oy[i] = y[i]
      x[i] = x[i] + vx
      y[i] = y[i] + vy
      if y[i] - 220 > E then y[i] = 220 end
    end
    for _ = 1, 3 do
      for i = 0, np - 2 do
        local dx = x[i + 1] - x[i]
        local dy = y[i + 1] - y[i]
        local d = math.sqrt(dx * dx + dy * dy)
        local diff = (d - 8) / d * 0.5
        if i > 0 then
          x[i] = x[i] + dx * diff
          y[i] = y[i] + dy * diff
        end
        x[i + 1] = x[i + 1] - dx * diff
        y[i + 1] = y[i + 1] - dy * diff
      end
    end
  end
  local sx, sy = 0, 0
  for i = 0, np - 1 do
    sx = sx + x[i]
    sy = sy + y[i]
  end
  return math.floor(1000 * sx) + math.floor(1000 * sy)
end
