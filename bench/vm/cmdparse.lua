-- A text adventure's command parser, as bench/vm/cmdparse.gpa: the words split by find in plain
-- mode and sub, the maps tables, the switch an if-elseif chain.
local find, sub = string.find, string.sub
return function(n)
  local cmds = {"take the brass lamp", "go north", "open the door with key", "xyzzy", "drop lamp",
    "go south", "get key", "n", "examine old map", "use key on door", "grab the sword", "s"}
  local verbs = {take = "take", get = "take", grab = "take", go = "go", n = "north", s = "south",
    look = "look", examine = "look", use = "use", open = "use", drop = "drop"}
  local stops = {the = 1, with = 1, on = 1}
  local inv, size = {}, 0
  local score, room, moves = 0, 0, 0
  for t = 0, n - 1 do
    local rest = cmds[t % 12 + 1] .. " "
    local verb, obj, words = "", "", 0
    local p = find(rest, " ", 1, true)
    while p do
      local word = sub(rest, 1, p - 1)
      rest = sub(rest, p + 1)
      if not stops[word] then
        if words == 0 then verb = verbs[word] else obj = word end
        words = words + 1
      end
      p = find(rest, " ", 1, true)
    end
    if verb == "take" then
      if not inv[obj] then
        inv[obj] = t
        size = size + 1
        score = score + 10
      else
        score = score - 1
      end
    elseif verb == "drop" then
      if inv[obj] then
        inv[obj] = nil
        size = size - 1
        score = score + 1
      end
    elseif verb == "go" then
      room = (room + #obj) % 7
      moves = moves + 1
    elseif verb == "north" then
      room = (room + 1) % 7
      moves = moves + 1
    elseif verb == "south" then
      room = (room + 6) % 7
      moves = moves + 1
    elseif verb == "look" then
      score = score + room + #obj
    elseif verb == "use" then
      if inv[obj] then score = score + 5 * words end
    else
      score = score - 2
    end
  end
  return score + 1000 * room + 7 * moves + 100000 * size
end
