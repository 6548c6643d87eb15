-- Struct literals and methods through self, as bench/vm/structlit.gpa: a table constructor per
-- shot, an enemy table with hit and reset as its fields.
local function reset(self)
  self.kills = self.kills + 1
  self.hp = self.max_hp
end
local function hit(self, b)
  self.hp = self.hp - b.dmg
  if self.hp <= 0 then self:reset() end
  return self.hp
end
local function Enemy(max_hp)
  return {max_hp = max_hp, hp = max_hp, kills = 0, hit = hit, reset = reset}
end
return function(n)
  local e = Enemy(10)
  local total = 0
  for i = 0, n - 1 do
    local b = {x = i % 100, y = 50, vx = 2.5, vy = -1, life = 30, dmg = i % 3 + 1, kind = "shot", owner = 0}
    b.x = b.x + b.vx
    b.y = b.y + b.vy
    b.life = b.life - 1
    e:hit(b)
    total = total + b.x + b.life
  end
  return total + e.kills * 1000 + e.hp
end
