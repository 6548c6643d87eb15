-- A spell system, as bench/vm/spells.gpa: the spells a table of functions called by index.
local function spell_fire(c, t)
  local d = c.power * 2 - t.shield
  if d < 1 then d = 1 end
  t.hp = t.hp - d
  return d
end
local function spell_ice(c, t)
  t.hp = t.hp - c.power
  t.shield = math.max(0, t.shield - 1)
  return c.power
end
local function spell_heal(c, t)
  c.hp = math.min(c.hp + 15, 120)
  return 0
end
local function spell_shield(c, t)
  c.shield = c.shield + 2
  return 0
end
local function spell_drain(c, t)
  local d = math.min(t.hp, 6)
  t.hp = t.hp - d
  c.hp = c.hp + d // 2
  return d
end

return function(n)
  local spells = {spell_fire, spell_ice, spell_heal, spell_shield, spell_drain}
  local cost = {5, 4, 6, 3, 8}
  local mages = {}
  for k = 0, 3 do
    mages[k + 1] = {hp = 80 + k * 10, mana = 20, power = 3 + k, shield = 0}
  end
  local dealt, deaths, rests = 0, 0, 0
  for t = 0, n - 1 do
    local c = mages[t % 4 + 1]
    local tg = mages[(t + 1 + t // 4) % 4 + 1]
    local s = (t * 7 + c.mana) % 5 + 1
    if c.mana >= cost[s] then
      c.mana = c.mana - cost[s]
      dealt = dealt + spells[s](c, tg)
    else
      c.mana = c.mana + 4
      rests = rests + 1
    end
    if tg.hp <= 0 then
      deaths = deaths + 1
      tg.hp = 100
      tg.shield = 0
    end
  end
  local total = dealt + deaths * 1000 + rests * 7
  for k = 1, 4 do
    local c = mages[k]
    total = total + c.hp + c.mana * 3 + c.shield * 11
  end
  return total
end
