-- Enemy AI over a list of instances, as bench/vm/enemyai.gpa: the switch an if-elseif chain.
local insts = {}
for k = 1, 60 do insts[k] = {} end
local function sign(v) if v > 0 then return 1 elseif v < 0 then return -1 end return 0 end
return function(n)
  local k, hits, total = 0, 0, 0
  for _, e in ipairs(insts) do
    k = k + 1
    e.state = k % 3
    e.px = k * 10
    e.py = k * 7 % 100
    e.timer = 0
    e.hp = 5
  end
  for f = 0, n - 1 do
    local px, py = f * 3 % 400, f * 5 % 300
    for _, e in ipairs(insts) do
      local dx, dy = px - e.px, py - e.py
      local state = e.state
      if state == 0 then
        e.timer = e.timer + 1
        if dx * dx + dy * dy < 10000 then
          e.state = 1; e.timer = 0
        elseif e.timer > 30 then
          e.state = 2; e.timer = 0
        end
      elseif state == 1 then
        e.px = e.px + sign(dx) * 2
        e.py = e.py + sign(dy) * 2
        if math.abs(dx) + math.abs(dy) < 8 then
          e.state = 3; e.timer = 0
        elseif dx * dx + dy * dy > 40000 then
          e.state = 0
        end
      elseif state == 2 then
        e.px = e.px + 1
        if e.px > 400 then e.px = 0 end
        e.timer = e.timer + 1
        if e.timer > 60 then e.state = 0; e.timer = 0 end
      elseif state == 3 then
        e.timer = e.timer + 1
        if e.timer >= 5 then
          hits = hits + 1
          e.hp = e.hp - 1
          e.state = 1; e.timer = 0
          if e.hp <= 0 then e.hp = 5; e.state = 2 end
        end
      end
    end
  end
  for _, e in ipairs(insts) do total = total + e.px + e.py + e.state * 1000 + e.hp end
  return total + hits * 100000
end
