-- Sorting names, as bench/vm/strsort.gpa: the names built by .., a shell sort by the texts' order
-- (Lua's < on strings), the same checks.
return function(n)
  local syl = {"ka", "ri", "to", "mu", "se", "no", "ya", "be"}
  local a = {}
  local seed = 7
  for i = 0, n - 1 do
    seed = (seed * 1103 + 12345) % 65536
    local k = seed % 4 + 2
    local s = ""
    for _ = 1, k do
      seed = (seed * 1103 + 12345) % 65536
      s = s .. syl[(seed // 256) % 8 + 1]
    end
    a[i] = s
  end
  local gap = n // 2
  while gap > 0 do
    for i = gap, n - 1 do
      local t = a[i]
      local j = i
      while j >= gap and a[j - gap] > t do
        a[j] = a[j - gap]
        j = j - gap
      end
      a[j] = t
    end
    gap = gap // 2
  end
  local total = 0
  local prev = ""
  for i = 0, n - 1 do
    local t = a[i]
    total = total + (i % 7 + 1) * #t
    if t == prev then total = total + 100 end
    if prev > t then total = total + 1000000 end
    prev = t
  end
  return total
end
