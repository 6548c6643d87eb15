-- Boolean sieve, as bench/vm/sieve.gpa.
return function(n)
  local a = {}
  for i = 0, n do a[i] = true end
  local i = 2
  while i * i <= n do
    if a[i] then
      local j = i * i
      while j <= n do a[j] = false; j = j + i end
    end
    i = i + 1
  end
  local c = 0
  for k = 2, n do if a[k] then c = c + 1 end end
  return c
end
