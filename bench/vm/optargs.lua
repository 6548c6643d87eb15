-- Script functions, as bench/vm/optargs.gpa: a default argument, a call counter kept as an
-- upvalue (the static), a function with varargs, the cost function through a local.
local calls = 0
local function cost(base, mult)
  if mult == nil then mult = 2 end
  calls = calls + 1
  return base * mult + calls % 3
end
local function sum_all(...)
  local s = 0
  for j = 1, select("#", ...) do s = s + select(j, ...) end
  return s
end
return function(n)
  local f = cost
  local total = 0
  for i = 0, n - 1 do
    total = total + cost(i % 10) + cost(i % 10, 3) + f(i % 5, 1) + sum_all(i % 4, 2, 3.5) + sum_all(1)
  end
  return total
end
