-- Labels built and compared, as bench/vm/strcat.gpa: .. of the word, ":" and the kind, "#" ..
-- tostring(i % 100), == and < on strings, #.
return function(n)
  local words = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"}
  local kinds = {"a", "bb", "ccc", "dd", "e"}
  local prev, last = "", ""
  local total = 0
  for i = 0, n - 1 do
    local word = words[(i * 5 + i // 8) % 8 + 1]
    local line = word .. ":" .. kinds[i % 5 + 1]
    local id = "#" .. tostring(i % 100)
    if line == last then total = total + 7 end
    if word < prev then total = total + 3 end
    if id == "#42" then total = total + 11 end
    total = total + #line
    prev = word
    last = line
  end
  return total
end
