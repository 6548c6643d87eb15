-- A merchant's dialogue as a state machine, as bench/vm/quest.gpa: an if-elseif chain,
-- concatenation, string.format, tonumber. A number's text as string() makes it: an integral
-- value without decimals, any other with two.
local fmt, floor = string.format, math.floor
local function text(v)
  if v == floor(v) then return fmt("%d", v) end
  return fmt("%.2f", v)
end
return function(n)
  local names = {"Ari", "Bo", "Cyd"}
  local state, gold, rep, total, line = 0, 50, 0, 0, ""
  for t = 0, n - 1 do
    local name = names[t % 3 + 1]
    if state == 0 then
      line = "Merchant: Welcome, " .. name .. "! You carry " .. text(gold) .. " gold."
      state = 1
    elseif state == 1 then
      local price = 5 + t % 7
      line = "Merchant: A potion is " .. text(price) .. " gold, " .. fmt("%3.2f", price * 1.15) .. " with tax."
      if gold >= price then
        gold = gold - price
        state = 2
      else
        state = 3
      end
    elseif state == 2 then
      rep = rep + 0.25
      line = name .. ": Thanks! (rep " .. text(rep) .. ")"
      if t % 4 == 0 then state = 3 else state = 1 end
    elseif state == 3 then
      local earned = tonumber(text(t % 13) .. "." .. text(t % 10))
      gold = gold + floor(earned)
      line = "Merchant: Come back with more than " .. text(gold) .. " gold, " .. name .. "."
      state = 0
    end
    total = total + #line
  end
  return total + gold + rep
end
