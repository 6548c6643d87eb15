-- A turn-based combat simulator, as bench/vm/combat.gpa: the generator is the player's (WELL512a
-- seeded by the LCG, irandom from two draws), fighters are tables sharing their methods through a
-- metatable.
local here = debug.getinfo(1, "S").source:match("^@(.*/)") or ""
local well512 = dofile(here .. "well512.lua")
local seed, irandom = well512.seed, well512.irandom

local Fighter = {}
Fighter.__index = Fighter
local function new_fighter(hp, atk, def)
  return setmetatable({hp = hp, max_hp = hp, atk = atk, def = def, kills = 0, dealt = 0}, Fighter)
end
function Fighter:alive() return self.hp > 0 end
function Fighter:take_hit(d)
  self.hp = self.hp - d
  if self.hp <= 0 then
    self.hp = 0
    return true
  end
  return false
end
function Fighter:attack(target)
  local dmg = self.atk + irandom(4) - target.def // 2
  if dmg < 1 then dmg = 1 end
  if irandom(15) == 0 then dmg = dmg * 2 end
  self.dealt = self.dealt + dmg
  if target:take_hit(dmg) then self.kills = self.kills + 1 end
end
function Fighter:heal(amount)
  self.hp = math.min(self.max_hp, self.hp + amount)
end

local function pick(team)
  local j = irandom(2)
  if team[j + 1]:alive() then return team[j + 1] end
  for k = 1, 3 do
    if team[k]:alive() then return team[k] end
  end
  return nil
end

local function side_turn(us, them)
  for i = 1, 3 do
    local f = us[i]
    if f:alive() then
      if f.hp * 3 < f.max_hp and irandom(3) == 0 then
        f:heal(5 + irandom(5))
      else
        local t = pick(them)
        if t == nil then return false end
        f:attack(t)
      end
    end
  end
  return true
end

return function(n)
  local total = 0
  for b = 0, n - 1 do
    seed(b)
    local a, e = {}, {}
    for k = 0, 2 do
      a[k + 1] = new_fighter(30 + k * 5, 6 + k, 2 + (b + k) % 4)
      e[k + 1] = new_fighter(28 + (b % 5) * 2, 5 + (b + k) % 4, 3 + k)
    end
    local rounds = 0
    while rounds < 60 do
      rounds = rounds + 1
      if not side_turn(a, e) then break end
      if not side_turn(e, a) then break end
    end
    total = total + rounds * 1000
    for k = 1, 3 do
      total = total + a[k].hp * 3 + e[k].hp + a[k].kills * 7 + e[k].dealt
    end
  end
  return total
end
