-- String parsing, as bench/vm/parse.gpa.
return function(n)
  local s = ""
  for k = 0, 199 do s = s .. tostring(k * 37 % 1000) .. "," end
  local total, digits = 0, 0
  for _ = 1, n do
    local len = #s
    local start = 1
    for p = 1, len do
      local c = string.sub(s, p, p)
      if c == "," then
        local tok = string.sub(s, start, p - 1)
        total = total + tonumber(tok)
        start = p + 1
      else
        digits = digits + string.byte(c) - 48
      end
    end
  end
  return total + digits
end
