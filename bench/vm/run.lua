-- Runs one benchmark program of this folder: lua5.4 run.lua PROGRAM.lua SIZE REPS.
-- A warm-up, then the best CPU time of REPS runs; prints "ok RESULT SECONDS".
local program = dofile(arg[1])
local n = math.tointeger(tonumber(arg[2])) or tonumber(arg[2])
local reps = tonumber(arg[3]) or 5
local result = program(n)
local best = math.huge
for _ = 1, reps do
  local start = os.clock()
  result = program(n)
  local t = os.clock() - start
  if t < best then best = t end
end
if math.type(result) == "float" and result == math.floor(result) and math.abs(result) < 2^53 then
  result = math.tointeger(result)
end
print(string.format("ok %s %.9f", tostring(result), best))
