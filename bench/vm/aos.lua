-- A map of tile structs, as bench/vm/aos.gpa: a table of tables of tables.
return function(n)
  local cells = {}
  for i = 0, 15 do
    local row = {}
    cells[i] = row
    for j = 0, 15 do row[j] = {hp = (i + j) % 4 + 1, v = 0, flips = 0} end
  end
  local flips, sum = 0, 0
  for _ = 1, n do
    sum = 0
    for i = 0, 15 do
      for j = 0, 15 do
        local c = cells[i][j]
        c.hp = c.hp - 1
        if c.hp <= 0 then
          c.hp = (i + j) % 4 + 5
          c.flips = c.flips + 1
          flips = flips + 1
        end
        cells[i][j].v = cells[i][j].v + c.flips
        sum = sum + cells[i][j].v
      end
    end
  end
  return sum + flips
end
