-- A behaviour tree, as bench/vm/behave.gpa: nodes are tables sharing their tick through a
-- metatable per kind; conditions and actions hold plain functions.
local Seq, Sel, Cond, Act = {}, {}, {}, {}
Seq.__index, Sel.__index, Cond.__index, Act.__index = Seq, Sel, Cond, Act
function Seq:tick(a)
  local kids = self.kids
  for i = 1, #kids do
    if not kids[i]:tick(a) then return false end
  end
  return true
end
function Sel:tick(a)
  local kids = self.kids
  for i = 1, #kids do
    if kids[i]:tick(a) then return true end
  end
  return false
end
function Cond:tick(a) return self.get(a) < self.limit end
function Act:tick(a) return self.run(a) end
local function seq(kids) return setmetatable({kids = kids}, Seq) end
local function sel(kids) return setmetatable({kids = kids}, Sel) end
local function cond(get, limit) return setmetatable({get = get, limit = limit}, Cond) end
local function act(run) return setmetatable({run = run}, Act) end

local function get_hp(a) return a.hp end
local function get_ammo(a) return a.ammo end
local function get_dist(a) return a.dist end
local function do_heal(a) a.hp = a.hp + 12 return true end
local function do_reload(a) a.ammo = 6 return true end
local function do_shoot(a)
  if a.ammo > 0 then
    a.ammo = a.ammo - 1
    a.score = a.score + 1
    return true
  end
  return false
end
local function do_approach(a) a.dist = a.dist - 4 return true end
local function do_wander(a) a.dist = a.dist % 50 return true end

return function(n)
  local tree = sel({
    seq({cond(get_hp, 30), act(do_heal)}),
    seq({cond(get_ammo, 1), act(do_reload)}),
    seq({cond(get_dist, 12), act(do_shoot)}),
    seq({cond(get_dist, 60), act(do_approach)}),
    act(do_wander),
  })
  local agents = {}
  for k = 0, 7 do
    agents[k + 1] = {hp = 50 + k * 5, ammo = k % 4, dist = 20 + k * 7, score = 0}
  end
  for f = 0, n - 1 do
    for k = 0, 7 do
      local a = agents[k + 1]
      a.hp = a.hp - (f + k) % 4
      a.dist = a.dist + (f * 3 + k) % 5
      tree:tick(a)
    end
  end
  local total = 0
  for k = 1, 8 do
    local a = agents[k]
    total = total + a.hp + a.ammo * 10 + a.dist * 100 + a.score * 1000
  end
  return total
end
