-- Settings checked with exceptions, as bench/vm/errors.gpa: error() with a table, pcall for each
-- try block, the fatal table raised again from validate's handler.
local pcall, error, type = pcall, error, type
local errors, fatal = 0, 0
local function check_range(name, v, lo, hi)
  if v < lo or v > hi then error({code = 2, field = name}) end
  return v
end
local function check_entry(rec)
  local name, v = rec[1], rec[2]
  if type(v) == "string" then error({code = 1, field = name}) end
  if name == "fatal" then error({code = 3, field = name}) end
  return check_range(name, v, 0, 100)
end
local function validate(rec)
  local r = 0
  local ok, e = pcall(function() r = check_entry(rec) end)
  if not ok then
    if e.code == 3 then error(e) end
    errors = errors + e.code + #e.field
  end
  return r
end
local function run_round(records, k)
  local sum = 0
  local ok = pcall(function()
    for i = 0, #records - 1 do sum = sum + validate(records[(i + k) % 12 + 1]) end
  end)
  if not ok then fatal = fatal + 1 end
  return sum
end
return function(n)
  errors, fatal = 0, 0
  local records = {{"speed", 40}, {"volume", 80}, {"gamma", 140}, {"fov", 90}, {"lives", "three"}, {"music", 55},
    {"fatal", 0}, {"difficulty", 2}, {"brightness", -5}, {"sfx", 70}, {"ui_scale", 100}, {"shadow", "on"}}
  local total = 0
  for r = 0, n - 1 do total = total + run_round(records, r) end
  return total + errors * 3 + fatal * 1000
end
