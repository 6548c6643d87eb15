-- Struct members as bench/vm/struct.gpa: n times p.x = p.x + 1.
return function(n)
  local p = {x = 0, y = 0}
  local i = 0
  while i < n do
    p.x = p.x + 1
    i = i + 1
  end
  return p.x
end
