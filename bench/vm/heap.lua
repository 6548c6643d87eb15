-- A timer queue as a binary min-heap, as bench/vm/heap.gpa: tables indexed from 0.
return function(n)
  local seed, total = 1, 0
  local ht, hid = {}, {}
  for _ = 1, n do
    local size = 0
    for e = 0, 47 do
      seed = (seed * 75 + 74) % 65537
      local t = seed % 1000
      local k = size
      size = size + 1
      while k > 0 do
        local p = (k - 1) // 2
        if ht[p] <= t then break end
        ht[k] = ht[p]
        hid[k] = hid[p]
        k = p
      end
      ht[k] = t
      hid[k] = e
    end
    local last, pos = -1, 0
    while size > 0 do
      local t, id = ht[0], hid[0]
      total = total + (pos + 1) * id + t % 97
      if t < last then total = total + 1000000 end
      last = t
      pos = pos + 1
      size = size - 1
      if size > 0 then
        local mt, mid = ht[size], hid[size]
        local k = 0
        while true do
          local c = 2 * k + 1
          if c >= size then break end
          if c + 1 < size and ht[c + 1] < ht[c] then c = c + 1 end
          if ht[c] >= mt then break end
          ht[k] = ht[c]
          hid[k] = hid[c]
          k = c
        end
        ht[k] = mt
        hid[k] = mid
      end
    end
  end
  return total
end
