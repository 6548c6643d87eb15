-- try/catch around a call in a loop, as bench/vm/trycatch.gpa: pcall, error with the text.
local function check(i)
  if i % 32 == 0 then error("bad " .. tostring(i), 0) end
  return i % 7
end
return function(n)
  local total = 0
  for i = 0, n - 1 do
    local ok, r = pcall(check, i)
    if ok then total = total + r else total = total + 100 + #r end
  end
  return total
end
