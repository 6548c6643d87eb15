-- A high-score table's text, as bench/vm/scoreboard.gpa: string_replace_all by gsub (no pattern
-- characters in the keys or the texts), string() of an integer by %d, string_format(v, 3, 1) by
-- %5.1f, string_insert by sub and .., string_repeat by rep.
local fmt, rep, upper, gsub, byte, sub = string.format, string.rep, string.upper, string.gsub, string.byte, string.sub
local names = {"Ada", "Bjorn", "Cy", "Dmitri", "Eve", "Fatima", "Gus", "Hiroshi"}
local function ordinal(k)
  local m = k % 100
  if m >= 11 and m <= 13 then return "th" end
  local d = k % 10
  if d == 1 then return "st" elseif d == 2 then return "nd" elseif d == 3 then return "rd" end
  return "th"
end
local function commas(v)
  local s = fmt("%d", v)
  local p = #s - 3
  while p > 0 do
    s = sub(s, 1, p) .. "," .. sub(s, p + 1)
    p = p - 3
  end
  return s
end
return function(n)
  local total = 0
  for r = 0, n - 1 do
    for i = 0, 7 do
      local score = (r * 7919 + i * 104729) % 1000000
      local shots = 50 + (r + i * 3) % 50
      local hits = (r * 3 + i * 11) % shots
      local rank = i + 1 + (r % 5) * 10
      local name = names[i + 1]
      if i == 0 then name = upper(name) end
      local line = "{rank}. {name}{pad} {score} pts, {acc}% acc"
      line = gsub(line, "{rank}", fmt("%d", rank) .. ordinal(rank))
      line = gsub(line, "{name}", name)
      line = gsub(line, "{pad}", rep(".", 10 - #name))
      line = gsub(line, "{score}", commas(score))
      line = gsub(line, "{acc}", fmt("%5.1f", hits / shots * 100))
      total = total + #line + byte(line, #line - 5)
    end
  end
  return total
end
