-- Lua 5.4's full collection on the collector soak's live set, beside bench_gc_soak --collections:
-- lua5.4 soak_full_collections.lua ITEMS N. Sets up ITEMS items (soak_frame.lua), runs the
-- 30 warm-up frames and one full collection, then times N full collections alone (os.clock, this
-- process's CPU time) and prints "collections N of ITEMS items: CPU us min A median B".
local items, n = math.tointeger(tonumber(arg[1])), math.tointeger(tonumber(arg[2]))
collectgarbage("incremental")
local live, frame = dofile((arg[0]:match("^(.*/)") or "") .. "soak_frame.lua")(items)
for _ = 1, 30 do frame() end
collectgarbage("collect")
local times = {}
for i = 1, n do
  local start = os.clock()
  collectgarbage("collect")
  times[i] = (os.clock() - start) * 1e6
end
table.sort(times)
print(string.format("collections %d of %d items: CPU us min %.0f median %.0f", n, items, times[1],
                    times[(n + 1) // 2]))
assert(#live == items)
