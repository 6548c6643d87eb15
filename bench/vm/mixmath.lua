-- Mixed integer and real maths, as bench/vm/mixmath.gpa.
return function(n)
  local acc, h = 0, 0
  for i = 0, n - 1 do
    local tx = i // 16
    local px = (i % 16) * 0.5 + tx * 16
    h = (h * 33 + i) & 0xFFFF
    h = h ~ (i >> 3)
    acc = acc + (math.floor(px / 3) + (h & 7) * 0.25)
  end
  return acc + h
end
