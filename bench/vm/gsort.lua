-- Sorting a global array, as bench/vm/gsort.gpa: G and N are globals.
return function(n)
  N = n
  G = {}
  local x = 1
  local i = 0
  while i < N do
    x = x * 16807 % 2147483647
    G[i] = x
    i = i + 1
  end
  local gap = math.floor(N / 2)
  while gap > 0 do
    i = gap
    while i < N do
      local t = G[i]
      local j = i
      while j >= gap and G[j - gap] > t do
        G[j] = G[j - gap]
        j = j - gap
      end
      G[j] = t
      i = i + 1
    end
    gap = math.floor(gap / 2)
  end
  return G[0] + G[N - 1]
end
