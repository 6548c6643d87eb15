-- Array fill and sum as bench/vm/array.gpa (Lua's arrays start at 1).
return function(n)
  local a = {}
  local i = 0
  while i < n do
    a[i + 1] = i
    i = i + 1
  end
  local s = 0
  i = 0
  while i < n do
    s = s + a[i + 1]
    i = i + 1
  end
  return s
end
