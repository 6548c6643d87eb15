-- Combat resolution over structs with methods, as bench/vm/skirmish.gpa: units as tables with
-- take and strike as closures over them, the resistances an upvalue table from 0.
local resist = {[0] = 4, 3, 5, 5, 4, 3, 3, 5, 4}
local function Unit(k)
  local u = {hp = 60 + (k * 7) % 40, atk = 8 + k % 5, armour = k % 3, kind = (k + 1) % 3, side = k % 2, kills = 0}
  u.base = u.hp
  u.take = function(dmg, kind)
    local d = (dmg * resist[u.armour * 3 + kind]) // 4
    if d < 1 then d = 1 end
    u.hp = u.hp - d
    return u.hp <= 0
  end
  u.strike = function(target)
    local dmg = u.atk + target.hp % 3
    return target.take(dmg, u.kind)
  end
  return u
end
return function(n)
  local units = {}
  for k = 0, 11 do units[k] = Unit(k) end
  local battles = 0
  for _ = 0, n - 1 do
    for i = 0, 11 do
      local u = units[i]
      if u.hp > 0 then
        local best, besthp = -1, 0
        for j = 0, 11 do
          local v = units[j]
          if v.side ~= u.side and v.hp > 0 and (best < 0 or v.hp < besthp) then
            best = j
            besthp = v.hp
          end
        end
        if best >= 0 and u.strike(units[best]) then u.kills = u.kills + 1 end
      end
    end
    local a0, a1 = 0, 0
    for j = 0, 11 do
      local w = units[j]
      if w.hp > 0 then
        if w.side == 0 then a0 = a0 + 1 else a1 = a1 + 1 end
      end
    end
    if a0 == 0 or a1 == 0 then
      battles = battles + 1
      for j = 0, 11 do
        local w = units[j]
        w.hp = w.base + battles % 5
      end
    end
  end
  local total = battles * 1000
  for k = 0, 11 do
    local u = units[k]
    total = total + u.kills * (k + 1)
    if u.hp > 0 then total = total + u.hp end
  end
  return total
end
