-- Allocation-heavy trees, as bench/vm/trees.gpa: a table per node.
local function make(d)
  if d == 0 then return {l = 0, r = 0, d = d} end
  return {l = make(d - 1), r = make(d - 1), d = d}
end
local function check(t)
  if t.d == 0 then return 1 end
  return check(t.l) + check(t.r) + 1
end
return function(n) return check(make(n)) end
