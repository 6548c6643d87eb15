-- Three-argument recursion, as bench/vm/hanoi.gpa: the towers of Hanoi, each move adding
-- from * 3 + to.
local function hanoi(n, from, to)
  if n <= 0 then return 0 end
  local r = hanoi(n - 1, from, 6 - from - to)
  r = r + from * 3 + to
  return r + hanoi(n - 1, 6 - from - to, to)
end
return function(n)
  return hanoi(n, 1, 3)
end
