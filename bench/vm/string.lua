-- String building as bench/vm/string.gpa: n pieces appended one at a time; the length is checked.
return function(n)
  local s = ""
  local i = 0
  while i < n do
    s = s .. "x"
    i = i + 1
  end
  return #s
end
