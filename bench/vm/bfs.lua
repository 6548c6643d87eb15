-- Breadth-first search over a tile map, as bench/vm/bfs.gpa: tables indexed from 0.
return function(n)
  local w = 24
  local cells = w * w
  local wall, dist, q = {}, {}, {}
  for k = 0, cells - 1 do
    local i, j = k // w, k % w
    wall[k] = ((i + 1) * (j + 2) * 3 + i) % 7 == 0
  end
  local total = 0
  for _ = 1, n do
    for k = 0, cells - 1 do dist[k] = -1 end
    dist[0] = 0
    q[0] = 0
    local head, tail = 0, 1
    while head < tail do
      local c = q[head]
      head = head + 1
      local d = dist[c] + 1
      local i, j = c // w, c % w
      total = total + d - 1
      local t
      if i > 0 then
        t = c - w
        if not wall[t] and dist[t] < 0 then dist[t] = d; q[tail] = t; tail = tail + 1 end
      end
      if i < w - 1 then
        t = c + w
        if not wall[t] and dist[t] < 0 then dist[t] = d; q[tail] = t; tail = tail + 1 end
      end
      if j > 0 then
        t = c - 1
        if not wall[t] and dist[t] < 0 then dist[t] = d; q[tail] = t; tail = tail + 1 end
      end
      if j < w - 1 then
        t = c + 1
        if not wall[t] and dist[t] < 0 then dist[t] = d; q[tail] = t; tail = tail + 1 end
      end
    end
  end
  return total
end
