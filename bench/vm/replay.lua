-- A replay recorder, as bench/vm/replay.gpa: the buffer is a table of the recorded values with a
-- write and a read position.
return function(n)
  local buf = {}
  local total = 0
  for r = 0, n - 1 do
    local p = 0
    local seed = r * 7 + 1
    for _ = 0, 119 do
      seed = (seed * 1103 + 12345) % 65536
      p = p + 1
      buf[p] = (seed // 256) % 16
      p = p + 1
      buf[p] = seed % 201 - 100
    end
    local len = p
    p = 0
    local x, y, vy, shots = 100, 0, 0, 0
    while p < len do
      local keys = buf[p + 1]
      local aim = buf[p + 2]
      p = p + 2
      if keys & 1 ~= 0 then x = x - 2 end
      if keys & 2 ~= 0 then x = x + 3 end
      if keys & 4 ~= 0 and y == 0 then vy = -7 end
      vy = vy + 1
      y = y + vy
      if y > 0 then
        y = 0
        vy = 0
      end
      if keys & 8 ~= 0 then
        shots = shots + 1
        total = total + math.abs(aim)
      end
      if x < 0 then x = 0 elseif x > 320 then x = 320 end
    end
    total = total + x + shots * 3 - y
  end
  return total
end
