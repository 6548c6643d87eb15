-- A turret's volley of short-lived shots, as bench/vm/volley.gpa: the instances a list of tables
-- compacted in place as they die (the drawing depth plays no part in the result).
local floor = math.floor
return function(n)
  local shots, count = {}, 0
  local seed, score, alive = 1, 0, 0
  for _ = 1, n do
    for k = 0, 2 do
      seed = (seed * 75 + 74) % 65537
      count = count + 1
      shots[count] = {x = 160 + 8 * k, y = 240, rise = seed % 5 + 2, life = 15 + seed % 40}
    end
    local kept = 0
    for i = 1, count do
      local s = shots[i]
      s.y = s.y - s.rise
      s.x = s.x + 1
      s.life = s.life - 1
      if s.life <= 0 then
        score = score + floor(s.x) + floor(s.y)
      else
        kept = kept + 1
        shots[kept] = s
      end
    end
    for i = kept + 1, count do shots[i] = nil end
    count = kept
    alive = alive + count
  end
  return score + alive
end
