-- with-blocks over a room of instances, as bench/vm/withinst.gpa: the instances a list of tables.
local insts = {}
for k = 1, 100 do insts[k] = {} end
return function(n)
  local k, kills, total = 0, 0, 0
  for _, e in ipairs(insts) do
    k = k + 1
    e.hp = k % 7 + 10
    e.hsp = k % 3 + 1
    e.px = k * 6
  end
  for _ = 1, n do
    for _, e in ipairs(insts) do
      e.px = e.px + e.hsp
      if e.px > 600 or e.px < 0 then e.hsp = -e.hsp end
      e.hp = e.hp - 1
      if e.hp <= 0 then
        e.hp = 10
        kills = kills + 1
      end
    end
  end
  for _, e in ipairs(insts) do total = total + e.px + e.hp end
  return total + kills * 1000
end
