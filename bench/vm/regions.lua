-- Region labelling with an explicit stack, as bench/vm/regions.gpa: tables from 0.
return function(n)
  local W, H = 48, 32
  local grid, label, stack = {}, {}, {}
  local total, seed = 0, 5
  for _ = 0, n - 1 do
    for i = 0, W * H - 1 do
      seed = (seed * 75 + 74) % 65537
      if seed % 100 < 55 then grid[i] = 1 else grid[i] = 0 end
      label[i] = 0
    end
    local regions, biggest = 0, 0
    for i = 0, W * H - 1 do
      if grid[i] == 1 and label[i] == 0 then
        regions = regions + 1
        label[i] = regions
        stack[0] = i
        local sp, size = 1, 0
        while sp > 0 do
          sp = sp - 1
          local c = stack[sp]
          size = size + 1
          local x = c % W
          local y = c // W
          if x > 0 and grid[c - 1] == 1 and label[c - 1] == 0 then
            label[c - 1] = regions
            stack[sp] = c - 1
            sp = sp + 1
          end
          if x < W - 1 and grid[c + 1] == 1 and label[c + 1] == 0 then
            label[c + 1] = regions
            stack[sp] = c + 1
            sp = sp + 1
          end
          if y > 0 and grid[c - W] == 1 and label[c - W] == 0 then
            label[c - W] = regions
            stack[sp] = c - W
            sp = sp + 1
          end
          if y < H - 1 and grid[c + W] == 1 and label[c + W] == 0 then
            label[c + W] = regions
            stack[sp] = c + W
            sp = sp + 1
          end
        end
        if size > biggest then biggest = size end
      end
    end
    total = total + regions * 1000 + biggest
  end
  return total
end
