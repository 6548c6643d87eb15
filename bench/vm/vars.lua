-- Helper functions with local variables, as bench/vm/vars.gpa.
local function dist(x, y)
  local dx = x - 50
  local dy = y - 20
  return math.floor(math.sqrt(dx * dx + dy * dy))
end
return function(n)
  local s = 0
  local i = 0
  while i < n do
    s = s + dist(i % 100, i % 37)
    i = i + 1
  end
  return s
end
