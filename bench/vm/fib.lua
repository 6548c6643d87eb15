-- Recursive Fibonacci, as bench/vm/fib.gpa.
local function fib(n)
  if n < 2 then return n end
  return fib(n - 1) + fib(n - 2)
end
return function(n) return fib(n) end
