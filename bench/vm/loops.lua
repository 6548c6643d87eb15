-- The loop forms, as bench/vm/loops.gpa: a numeric for in place of repeat, while, repeat-until.
return function(n)
  local total = 0
  for _ = 1, n do
    local r, k = 0.0, 0
    while r < 3 do
      r = r + 0.75
      k = k + 1
    end
    repeat
      k = k - 1
      total = total + k
    until k <= 0
    local c = 2.5
    for _ = 1, 3 do
      total = total + c
      c = c * 0.5
    end
  end
  return total
end
