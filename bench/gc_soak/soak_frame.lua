-- The collector soak's set-up and frame in Lua 5.4, shared by soak.lua and soak_collections.lua:
-- dofile gives a function of the item count that makes the live set (collected until old) and
-- answers it and the frame.
return function(items)
  local function Item(id)
    local self = {id = id, name = "item"}
    self.update = function(v) self.id = self.id + v end
    return self
  end

  local live = {}
  for i = 1, items do live[i] = Item(i - 1) end
  local cursor = 1
  -- The live set goes old before the frames, as the player's side collects it until promoted.
  collectgarbage("collect")
  collectgarbage("collect")

  local function frame()
    local p
    for i = 0, 4999 do p = {x = i, y = 0, inner = {a = i, b = 0}} end
    local s
    for i = 0, 999 do s = "item" .. i end
    for _ = 1, 200 do
      live[cursor] = Item(cursor - 1)
      cursor = cursor % items + 1
    end
    return p, s
  end
  return live, frame
end
