-- A save-game serializer, as bench/vm/savegame.gpa: entities as tables, the record built by
-- concatenation in a local function. A number's text as string() makes it: an integral value
-- without decimals, any other with two.
local fmt, floor, byte = string.format, math.floor, string.byte
local function text(v)
  if v == floor(v) then return fmt("%d", v) end
  return fmt("%.2f", v)
end
local function save_ent(e)
  local s = "{\"id\":" .. text(e.id) .. ",\"name\":\"" .. e.name .. "\",\"x\":" .. text(e.x) ..
    ",\"y\":" .. text(e.y) .. ",\"hp\":" .. text(e.hp) .. ",\"items\":["
  local it = e.items
  for k = 1, #it do
    if k > 1 then s = s .. "," end
    s = s .. text(it[k])
  end
  return s .. "]}"
end
return function(n)
  local ents = {}
  for i = 0, 39 do
    ents[i] = {id = i, name = "ent" .. text(i), x = i * 13.25, y = i * 7, hp = 100 - i,
      items = {i % 5, i * 3 % 7, 2}}
  end
  local total = 0
  for _ = 1, n do
    for i = 0, 39 do
      local e = ents[i]
      e.x = (e.x + 0.75) % 640
      e.hp = (e.hp + 3) % 101
    end
    local out = "["
    for i = 0, 39 do
      if i > 0 then out = out .. "," end
      out = out .. save_ent(ents[i])
    end
    out = out .. "]"
    local len = #out
    total = total + len + byte(out, len // 2)
  end
  return total
end
