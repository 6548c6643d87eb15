-- A spark emitter of short-lived objects, as bench/vm/spawner.gpa: the instances a list of tables
-- compacted in place as they die.
local floor = math.floor
return function(n)
  local parts, count = {}, 0
  local seed, score, alive = 1, 0, 0
  for _ = 1, n do
    for _ = 1, 4 do
      seed = (seed * 75 + 74) % 65537
      count = count + 1
      parts[count] = {x = 160, y = 120, hsp = seed % 9 - 4, vsp = -(seed % 7) - 1, life = 20 + seed % 30}
    end
    local kept = 0
    for i = 1, count do
      local p = parts[i]
      p.x = p.x + p.hsp
      p.y = p.y + p.vsp
      p.vsp = p.vsp + 0.25
      if p.y > 240 then
        p.y = 240
        p.vsp = -p.vsp * 0.5
      end
      p.life = p.life - 1
      if p.life <= 0 then
        score = score + floor(p.x) + floor(p.y)
      else
        kept = kept + 1
        parts[kept] = p
      end
    end
    for i = kept + 1, count do parts[i] = nil end
    count = kept
    alive = alive + count
  end
  return score + alive
end
