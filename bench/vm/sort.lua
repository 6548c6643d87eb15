-- Sort as bench/vm/sort.gpa: table.sort with a comparator function (Lua's arrays start at 1).
return function(n)
  local a = {}
  local x = 1
  for i = 1, n do
    x = (x * 16807) % 2147483647
    a[i] = x
  end
  table.sort(a, function(p, q) return p < q end)
  return a[1] + a[n]
end
