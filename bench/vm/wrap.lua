-- Text wrapping, as bench/vm/wrap.gpa: string.find in plain mode, sub, rep, byte.
local words = {"the", "old", "wizard", "extraordinarily", "cast", "a", "spell", "over",
               "unbelievable", "mountains", "and", "rivers", "to", "north"}
local function line_score(line, w)
  local len = #line
  local pad = string.rep(" ", (w - len) // 2)
  local centred = pad .. line
  return (w - len) * (w - len) + #centred + string.byte(line, 1)
end
return function(n)
  local text = ""
  for k = 0, 119 do
    if k > 0 then text = text .. " " end
    text = text .. words[(k * 5) % 14 + 1]
  end
  local len = #text
  local total = 0
  for r = 0, n - 1 do
    local w = 12 + r % 30
    local line, lines, pos = "", 0, 1
    while pos <= len do
      local sp = string.find(text, " ", pos + 1, true) or len + 1
      local word = string.sub(text, pos, sp - 1)
      pos = sp + 1
      while #word > w do
        if #line > 0 then
          total = total + line_score(line, w); lines = lines + 1
          line = ""
        end
        total = total + line_score(string.sub(word, 1, w - 1) .. "-", w); lines = lines + 1
        word = string.sub(word, w)
      end
      if #line == 0 then
        line = word
      elseif #line + 1 + #word <= w then
        line = line .. " " .. word
      else
        total = total + line_score(line, w); lines = lines + 1
        line = word
      end
    end
    if #line > 0 then total = total + line_score(line, w); lines = lines + 1 end
    total = total + lines * 1000
  end
  return total
end
