-- A dialogue line filled in, as bench/vm/dialogue.gpa: string.gsub (no pattern characters in
-- the template's fields), string.upper, string.find in plain mode.
local names = {[0] = "Ana", "Bo", "Cyrus", "Dee"}
return function(n)
  local total = 0
  for i = 0, n - 1 do
    local line = "Hello {name}, you have {count} coins. {name} is brave!"
    line = line:gsub("{name}", names[i % 4])
    line = line:gsub("{count}", tostring(i % 50))
    if i % 3 == 0 then line = line:upper() end
    local preview = line:sub(1, 12) .. "..."
    local _, os = line:gsub("o", "o")
    total = total + #line + (line:find("BRAVE", 1, true) or 0) + os + #preview
  end
  return total
end
