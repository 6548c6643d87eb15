-- A* over a tile grid, as bench/vm/astar.gpa: the costs in a table, the open set a binary heap of
-- (priority, cell) in two arrays.
local abs = math.abs
local function push(hp, hv, size, p, v)
  size = size + 1
  local i = size
  while i > 1 do
    local parent = i // 2
    if hp[parent] <= p then break end
    hp[i], hv[i] = hp[parent], hv[parent]
    i = parent
  end
  hp[i], hv[i] = p, v
  return size
end
local function pop(hp, hv, size)
  local top = hv[1]
  local p, v = hp[size], hv[size]
  size = size - 1
  local i = 1
  while true do
    local child = i * 2
    if child > size then break end
    if child < size and hp[child + 1] < hp[child] then child = child + 1 end
    if p <= hp[child] then break end
    hp[i], hv[i] = hp[child], hv[child]
    i = child
  end
  if size > 0 then hp[i], hv[i] = p, v end
  return top, size
end
return function(n)
  local w = 32
  local cost = {}
  for x = 0, w - 1 do
    for y = 0, w - 1 do
      if (x * 7 + y * 11) % 13 == 0 then cost[x * w + y] = -1 else cost[x * w + y] = (x * 3 + y * 5) % 4 + 1 end
    end
  end
  local dxs, dys = {1, 0, -1, 0}, {0, 1, 0, -1}
  local total = 0
  for r = 0, n - 1 do
    local start = (r % 8) * w
    local tx, ty = 31 - r % 5, 31
    local goal = tx * w + ty
    local g, closed = {}, {}
    for i = 0, w * w - 1 do g[i] = -1; closed[i] = 0 end
    g[start] = 0
    local hp, hv, size = {}, {}, 0
    size = push(hp, hv, size, 62, start)
    local found = -1
    while size > 0 do
      local c
      c, size = pop(hp, hv, size)
      if closed[c] == 0 then
        closed[c] = 1
        if c == goal then found = g[c]; break end
        local cx, cy = c // w, c % w
        for d = 1, 4 do
          local nx, ny = cx + dxs[d], cy + dys[d]
          if nx >= 0 and ny >= 0 and nx < w and ny < w then
            local k = cost[nx * w + ny]
            if k >= 0 then
              local ni = nx * w + ny
              local ng = g[c] + k
              if g[ni] < 0 or ng < g[ni] then
                g[ni] = ng
                size = push(hp, hv, size, ng + abs(tx - nx) + abs(ty - ny), ni)
              end
            end
          end
        end
      end
    end
    total = total + found
  end
  return total
end
