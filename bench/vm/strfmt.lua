-- String formatting, as bench/vm/strfmt.gpa.
return function(n)
  local total = 0
  local i = 0
  while i < n do
    local s = "item " .. tostring(i) .. " = " .. tostring(i * 3)
    total = total + #s
    i = i + 1
  end
  return total
end
