-- A word counter, as bench/vm/wordcount.gpa: string.sub, string.byte, string.lower, a table as
-- the map, pairs.
return function(n)
  local words = {"The", "quick", "brown", "Fox", "jumps", "over", "the", "lazy", "dog", "and", "A", "cat"}
  local text = ""
  for w = 0, 149 do
    text = text .. words[(w * 7) % 12 + 1]
    if w % 9 == 8 then text = text .. ", " else text = text .. " " end
  end
  text = text .. "END."
  local len = #text
  local sub, byte, lower = string.sub, string.byte, string.lower
  local total = 0
  for _ = 1, n do
    local m = {}
    local start, upper, count = 1, 0, 0
    for i = 1, len do
      local c = sub(text, i, i)
      if c == " " or c == "," or c == "." then
        if i > start then
          local word = lower(sub(text, start, i - 1))
          if m[word] ~= nil then m[word] = m[word] + 1 else m[word] = 1 end
          count = count + 1
        end
        start = i + 1
      else
        local o = byte(c)
        if o >= 65 and o <= 90 then upper = upper + 1 end
      end
    end
    local sum, distinct = 0, 0
    for k, v in pairs(m) do
      sum = sum + v * #k
      distinct = distinct + 1
    end
    total = total + count + 100 * distinct + sum + upper * 7 + m["the"]
  end
  return total
end
