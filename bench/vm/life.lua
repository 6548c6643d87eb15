-- A grid of arrays of arrays, as bench/vm/life.gpa: life on a 40 x 40 board, n generations.
return function(n)
  local w = 40
  local g, h = {}, {}
  for i = 0, w - 1 do
    g[i], h[i] = {}, {}
    for j = 0, w - 1 do
      if (i * 7 + j * 13) % 5 == 0 then g[i][j] = 1 else g[i][j] = 0 end
      h[i][j] = 0
    end
  end
  for _ = 1, n do
    for i = 1, w - 2 do
      for j = 1, w - 2 do
        local c = g[i - 1][j - 1] + g[i - 1][j] + g[i - 1][j + 1] + g[i][j - 1] + g[i][j + 1] +
                  g[i + 1][j - 1] + g[i + 1][j] + g[i + 1][j + 1]
        if c == 3 or (c == 2 and g[i][j] == 1) then h[i][j] = 1 else h[i][j] = 0 end
      end
    end
    g, h = h, g
  end
  local s = 0
  for i = 0, w - 1 do
    for j = 0, w - 1 do s = s + g[i][j] end
  end
  return s
end
