-- A save and load round trip, as bench/vm/jsonsave.gpa: a small JSON library of the kind a Lua
-- game carries (an encoder by table.concat, writing numbers as the player writes its reals: %.32g
-- with ".0" when there is no point; a recursive-descent decoder), the buffer a string kept and
-- read back.
local floor, format, byte, sub, find = math.floor, string.format, string.byte, string.sub, string.find
local concat, tonumber = table.concat, tonumber

local encode
local function encode_string(s)
  return '"' .. s:gsub('[%c"\\/]', function(c)
    if c == '"' then return '\\"' elseif c == '\\' then return '\\\\' elseif c == '/' then return '\\/' end
    return format('\\u%04x', byte(c))
  end) .. '"'
end
encode = function(v)
  local t = type(v)
  if t == "number" then
    local s = format("%.32g", v)
    if not find(s, ".", 1, true) then s = s .. ".0" end
    return s
  elseif t == "string" then
    return encode_string(v)
  elseif t == "table" then
    local parts = {}
    if v[1] ~= nil or next(v) == nil then
      for i = 1, #v do parts[i] = encode(v[i]) end
      return "[ " .. concat(parts, ", ") .. " ]"
    end
    for k, x in pairs(v) do parts[#parts + 1] = encode_string(k) .. ": " .. encode(x) end
    return "{ " .. concat(parts, ", ") .. " }"
  end
  return "null"
end

local decode_value
local function skip(s, i)
  return find(s, "[^ \t\r\n]", i) or #s + 1
end
local function decode_string(s, i)
  local parts = {}
  local j = i + 1
  while true do
    local c = byte(s, j)
    if c == 34 then return concat(parts), j + 1 end
    if c == 92 then
      local e = sub(s, j + 1, j + 1)
      if e == "u" then parts[#parts + 1] = string.char(tonumber(sub(s, j + 2, j + 5), 16)); j = j + 6
      else
        parts[#parts + 1] = ({b = "\b", t = "\t", n = "\n", r = "\r"})[e] or e
        j = j + 2
      end
    else
      local k = find(s, '["\\]', j)
      parts[#parts + 1] = sub(s, j, k - 1)
      j = k
    end
  end
end
-- The character after an item (a comma or the closing bracket) and the place past it.
local function after_item(s, i)
  i = skip(s, i)
  return byte(s, i), i + 1
end
decode_value = function(s, i)
  i = skip(s, i)
  local c = byte(s, i)
  if c == 123 then
    local obj = {}
    i = skip(s, i + 1)
    if byte(s, i) == 125 then return obj, i + 1 end
    while true do
      local key
      key, i = decode_string(s, skip(s, i))
      i = skip(s, i) + 1
      obj[key], i = decode_value(s, i)
      c, i = after_item(s, i)
      if c == 125 then return obj, i end
    end
  elseif c == 91 then
    local arr = {}
    i = skip(s, i + 1)
    if byte(s, i) == 93 then return arr, i + 1 end
    while true do
      arr[#arr + 1], i = decode_value(s, i)
      c, i = after_item(s, i)
      if c == 93 then return arr, i end
    end
  elseif c == 34 then
    return decode_string(s, i)
  elseif sub(s, i, i + 3) == "true" then return true, i + 4
  elseif sub(s, i, i + 4) == "false" then return false, i + 5
  elseif sub(s, i, i + 3) == "null" then return nil, i + 4
  end
  local j = find(s, "[^%-+%.%deE]", i) or #s + 1
  return tonumber(sub(s, i, j - 1)), j
end

return function(n)
  local names = {"sword", "potion", "rope", "lantern"}
  local items = {}
  for k = 0, 11 do
    items[#items + 1] = {id = k, name = names[k % 4 + 1], qty = k % 3 + 1, weight = (k % 5) * 0.5 + 0.25}
  end
  local state = {level = 1, gold = 0, player = {name = "Ayla", x = 0, y = 0, hp = 100}, items = items}
  local total = 0
  local buf
  for r = 0, n - 1 do
    state.gold = state.gold + 2.5
    state.player.x = (r % 50) * 1.25
    state.player.hp = 100 - (r % 9) * 0.5
    local it = items[r % 12 + 1]
    it.qty = it.qty + 1
    if r % 10 == 0 then state.level = state.level + 1 end
    local s = encode(state)
    buf = s
    local t = buf
    local loaded = decode_value(t, 1)
    total = total + #t + loaded.level + loaded.gold + loaded.player.hp + floor(loaded.player.x)
    local its = loaded.items
    for k = 1, #its do
      local e = its[k]
      total = total + e.qty + e.weight + #e.name
    end
  end
  return total
end
