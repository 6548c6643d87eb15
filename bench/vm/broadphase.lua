-- A collision broad phase over a grid of cells, as bench/vm/broadphase.gpa: each cell a table
-- with a count, the movers in four tables.
return function(n)
  local GW, GH, N = 10, 8, 160
  local cells, cnt = {}, {}
  for c = 0, GW * GH - 1 do cells[c], cnt[c] = {}, 0 end
  local x, y, vx, vy = {}, {}, {}, {}
  for i = 0, N - 1 do
    x[i] = i * 53 % 600 + 10
    y[i] = i * 97 % 480 + 10
    vx[i] = i % 5 - 2
    vy[i] = i % 7 - 3
    if vy[i] == 0 then vy[i] = 1 end
  end
  local hits, tally = 0, 0
  for _ = 1, n do
    for c = 0, GW * GH - 1 do cnt[c] = 0 end
    for i = 0, N - 1 do
      local nx, ny = x[i] + vx[i], y[i] + vy[i]
      if nx < 0 or nx > 630 then vx[i] = -vx[i]; nx = x[i] + vx[i] end
      if ny < 0 or ny > 500 then vy[i] = -vy[i]; ny = y[i] + vy[i] end
      x[i], y[i] = nx, ny
      local c = nx // 64 + ny // 64 * GW
      local k = cnt[c] + 1
      cnt[c] = k
      cells[c][k] = i
    end
    for c = 0, GW * GH - 1 do
      local l, s = cells[c], cnt[c]
      for a = 1, s - 1 do
        local i = l[a]
        for b = a + 1, s do
          local j = l[b]
          if math.abs(x[i] - x[j]) < 16 and math.abs(y[i] - y[j]) < 16 then
            hits = hits + 1
            tally = (tally + i * j) % 1000003
          end
        end
      end
    end
  end
  local sum = 0
  for i = 0, N - 1 do sum = sum + x[i] + y[i] end
  return hits * 1000 + tally + sum
end
