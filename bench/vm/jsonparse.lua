-- A JSON-like text parsed by recursive descent, as bench/vm/jsonparse.gpa: the parser's state in
-- upvalues (ours: globals), characters by string.sub, digits by string.byte, numbers by tonumber,
-- strings built a character at a time with .., arrays as tables; true and false read as 1 and 0.
local sub, byte, floor = string.sub, string.byte, math.floor
local text = [==[[[0, 0, -0], "item_1", 26.2, [[3, "say \"n3\""], [true, false], "p\\q"], [4, 28, -4], "item_5", 78.6, [[7, "say \"n7\""], [true, false], "p\\q"], [8, 56, -3], "item_9", 130.0, [[11, "say \"n11\""], [true, false], "p\\q"], [12, 84, -2], "item_13", 182.4, [[15, "say \"n15\""], [true, false], "p\\q"], [16, 12, -1], "item_17", 234.8, [[19, "say \"n19\""], [true, false], "p\\q"], [20, 40, -0], "item_21", 286.2, [[23, "say \"n23\""], [true, false], "p\\q"], [24, 68, -4], "item_25", 338.6, [[27, "say \"n27\""], [true, false], "p\\q"], [28, 96, -3], "item_29", 390.0, [[31, "say \"n31\""], [true, false], "p\\q"], [32, 24, -2], "item_33", 442.4, [[35, "say \"n35\""], [true, false], "p\\q"], [36, 52, -1], "item_37", 494.8, [[39, "say \"n39\""], [true, false], "p\\q"]]]==]
local src, pos
local function skip_ws()
  while sub(src, pos, pos) == " " do pos = pos + 1 end
end
local function parse_value()
  skip_ws()
  local c = sub(src, pos, pos)
  if c == "[" then
    pos = pos + 1
    local arr = {}
    skip_ws()
    if sub(src, pos, pos) == "]" then
      pos = pos + 1
      return arr
    end
    repeat
      arr[#arr + 1] = parse_value()
      skip_ws()
      c = sub(src, pos, pos)
      pos = pos + 1
    until c ~= ","
    return arr
  elseif c == '"' then
    pos = pos + 1
    local out = ""
    while true do
      c = sub(src, pos, pos)
      pos = pos + 1
      if c == '"' then return out end
      if c == "\\" then
        c = sub(src, pos, pos)
        pos = pos + 1
      end
      out = out .. c
    end
  elseif c == "t" then
    pos = pos + 4
    return 1
  elseif c == "f" then
    pos = pos + 5
    return 0
  end
  local start = pos
  while true do
    local o = byte(src, pos) or 0
    if (o >= 48 and o <= 57) or o == 46 or o == 45 then pos = pos + 1 else break end
  end
  return tonumber(sub(src, start, pos - 1))
end
local function weigh(v)
  if type(v) == "table" then
    local t = 1
    for i = 1, #v do t = t + weigh(v[i]) end
    return t
  elseif type(v) == "string" then
    return #v + byte(v, 1)
  end
  return floor(v * 10)
end
return function(n)
  local total = 0
  for _ = 1, n do
    src = text
    pos = 1
    local v = parse_value()
    total = total + weigh(v) + pos
  end
  return total
end
