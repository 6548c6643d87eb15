-- The numeric loop of bench/vm/loop.gpa.
return function(n)
  local s = 0
  local i = 0
  while i < n do
    s = (s + i * 3) % 1000003
    if i % 7 == 0 then s = s + 1 end
    i = i + 1
  end
  return s
end
