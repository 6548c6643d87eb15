-- The collector soak of soak.gpa in Lua 5.4: lua5.4 soak.lua MODE ITEMS FRAMES, MODE being
-- "incremental" or "generational". Prints "ok P50 P99 MAX AVG CURSOR": the frame times in
-- microseconds (os.clock: this process's CPU time; Lua's collector works inside the frames) and
-- the item the next frame replaces first (from 0, as ours reports it).
local mode, items, frames = arg[1], math.tointeger(tonumber(arg[2])), math.tointeger(tonumber(arg[3]))
collectgarbage(mode)

local function Item(id)
  local self = {id = id, name = "item"}
  self.update = function(v) self.id = self.id + v end
  return self
end

local live = {}
for i = 1, items do live[i] = Item(i - 1) end
local cursor = 1

local function frame()
  local p
  for i = 0, 4999 do p = {x = i, y = 0, inner = {a = i, b = 0}} end
  local s
  for i = 0, 999 do s = "item" .. i end
  for _ = 1, 200 do
    live[cursor] = Item(cursor - 1)
    cursor = cursor % items + 1
  end
  return p, s
end

for _ = 1, 30 do frame() end  -- warm-up
local times = {}
local total = 0
for f = 1, frames do
  local start = os.clock()
  frame()
  times[f] = (os.clock() - start) * 1e6
  total = total + times[f]
end
table.sort(times)
local function at(q) return times[math.max(1, math.min(frames, math.ceil(q * frames)))] end
print(string.format("ok %.0f %.0f %.0f %.1f %d", at(0.5), at(0.99), times[frames], total / frames, cursor - 1))
