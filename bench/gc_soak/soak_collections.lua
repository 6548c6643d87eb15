-- How often Lua 5.4's collector runs in the collector soak's frame (soak_frame.lua's set-up and frame,
-- untimed): lua5.4 soak_collections.lua MODE ITEMS FRAMES. Prints "cycles N majors M" over the
-- FRAMES frames after the warm-up. A cycle is counted when a fresh table with a finaliser dies
-- (a new one is made each time: every collection, minor or major, takes it); a major when an old
-- one dies (it is let go only after two cycles, so that only a major collection takes it in the
-- generational mode; in the incremental mode every cycle is a whole one).
local mode, items, frames = arg[1], math.tointeger(tonumber(arg[2])), math.tointeger(tonumber(arg[3]))
collectgarbage(mode)

local cycles, majors = 0, 0
local counting = false
local function Young()
  setmetatable({}, {__gc = function() if counting then cycles = cycles + 1 end Young() end})
end
local held, heldAt = nil, 0
local function Old()
  held = setmetatable({}, {__gc = function() if counting then majors = majors + 1 end Old() end})
  heldAt = cycles
end

local live, frame = dofile((arg[0]:match("^(.*/)") or "") .. "soak_frame.lua")(items)

for _ = 1, 30 do frame() end
Young()
Old()
counting = true
for _ = 1, frames do
  frame()
  -- The old one is let go once it has lived through two cycles (old by then).
  if held and cycles >= heldAt + 2 then held = nil end
end
print(string.format("cycles %d majors %d", cycles, majors))
