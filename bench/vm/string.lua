-- String building as bench/vm/string.gpa: n pieces appended one at a time; the length is checked.
-- Our side appends each piece where the text lies (the local holds the text's only reference),
-- linear in n; `s = s .. "x"` would copy the whole text every time in Lua (quadratic), so the same
-- work here is Lua's own way of growing a text piece by piece: a buffer joined at the end.
return function(n)
  local parts = {}
  local i = 0
  while i < n do
    i = i + 1
    parts[i] = "x"
  end
  local s = table.concat(parts)
  return #s
end
