-- The collector soak of soak.gpa in Lua 5.4: lua5.4 soak.lua MODE ITEMS FRAMES, MODE being
-- "incremental" or "generational". Prints "ok P50 P99 MAX MEAN CHECKSUM BASEKB PEAKKB": the frame times
-- in microseconds of os.clock (this process's CPU time; Lua's collector works inside the frames),
-- the checksum of the live set after the frames (every item's method called with its index mod 3,
-- the ids summed), the resident size in KB before the set-up and the process's peak resident size.
local mode, items, frames = arg[1], math.tointeger(tonumber(arg[2])), math.tointeger(tonumber(arg[3]))
collectgarbage(mode)

local function ResidentKb()
  local f = io.open("/proc/self/statm", "r")
  if not f then return 0 end
  local _, resident = f:read("n", "n")
  f:close()
  return (resident or 0) * 4
end
local baseKb = ResidentKb()

local live, frame = dofile((arg[0]:match("^(.*/)") or "") .. "soak_frame.lua")(items)

for _ = 1, 30 do frame() end  -- warm-up
local times = {}
local total = 0
for f = 1, frames do
  local start = os.clock()
  frame()
  times[f] = (os.clock() - start) * 1e6
  total = total + times[f]
end

local sum = 0
for i = 1, items do
  local it = live[i]
  it.update((i - 1) % 3)
  sum = sum + it.id
end

table.sort(times)
local function at(q) return times[math.max(1, math.min(frames, math.ceil(q * frames)))] end
-- This process's own peak resident size (VmHWM): the bench starts Lua by posix_spawn, and the
-- peak the kernel reports for a spawned child counts the spawning process's own peak before exec.
local function PeakKb()
  local f = io.open("/proc/self/status", "r")
  if not f then return 0 end
  local text = f:read("a")
  f:close()
  return math.tointeger(tonumber(text:match("VmHWM:%s*(%d+)") or "0"))
end
print(string.format("ok %.0f %.0f %.0f %.1f %d %d %d", at(0.5), at(0.99), times[frames], total / frames, sum, baseKb, PeakKb()))
