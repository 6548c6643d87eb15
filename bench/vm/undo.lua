-- A level editor's undo, as bench/vm/undo.gpa: the map a table of tables, the command queue a
-- table with head and tail indices, the stacks tables with a count each.
return function(n)
  local tiles = {}
  for i = 0, 15 do
    local row = {}
    for j = 0, 15 do row[j] = 0 end
    tiles[i] = row
  end
  local undo, nundo = {}, 0
  local redo, nredo = {}, 0
  local queue, head, tail = {}, 1, 0
  local seed, edits, undone = 1, 0, 0
  -- An entry {x, y, tile} put on the map; the entry that takes it back.
  local function apply(e)
    local row = tiles[e[1]]
    local back = {e[1], e[2], row[e[2]]}
    row[e[2]] = e[3]
    return back
  end
  for f = 0, n - 1 do
    for _ = 1, 3 do
      seed = (seed * 75 + 74) % 65537
      tail = tail + 1
      queue[tail] = {seed % 16, (seed // 16) % 16, (seed // 256) % 8}
    end
    while head <= tail do
      local c = queue[head]
      queue[head] = nil
      head = head + 1
      local old = tiles[c[1]][c[2]]
      if old ~= c[3] then
        nundo = nundo + 1
        undo[nundo] = {c[1], c[2], old}
        tiles[c[1]][c[2]] = c[3]
        for q = nredo, 1, -1 do redo[q] = nil end
        nredo = 0
        edits = edits + 1
      end
    end
    if f % 5 == 4 then
      for _ = 1, 2 do
        if nundo == 0 then break end
        local u = undo[nundo]
        undo[nundo] = nil
        nundo = nundo - 1
        nredo = nredo + 1
        redo[nredo] = apply(u)
        undone = undone + 1
      end
    end
    if f % 7 == 6 and nredo > 0 then
      local d = redo[nredo]
      redo[nredo] = nil
      nredo = nredo - 1
      nundo = nundo + 1
      undo[nundo] = apply(d)
    end
    if nundo > 200 then
      for q = nundo, 1, -1 do undo[q] = nil end
      nundo = 0
    end
  end
  local total = edits * 3 + undone * 5 + nundo + nredo * 7
  for i = 0, 15 do
    for j = 0, 15 do total = total + tiles[i][j] * (i * 16 + j + 1) end
  end
  return total
end
