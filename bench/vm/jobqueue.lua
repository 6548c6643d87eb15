-- A priority queue of structs, as bench/vm/jobqueue.gpa: the heap and its size as upvalues (the
-- script's globals), the heap a table from 0, jobs tables made by a constructor function.
local function Job(prio, id) return {prio = prio, id = id, runs = 0} end
local function job_less(a, b)
  return a.prio < b.prio or (a.prio == b.prio and a.id < b.id)
end
local heap, hsize = {}, 0
local function heap_push(j)
  local k = hsize
  hsize = hsize + 1
  while k > 0 do
    local p = (k - 1) // 2
    local q = heap[p]
    if not job_less(j, q) then break end
    heap[k] = q
    k = p
  end
  heap[k] = j
end
local function heap_pop()
  local top = heap[0]
  hsize = hsize - 1
  local n = hsize
  if n > 0 then
    local last = heap[n]
    local k = 0
    while true do
      local c = 2 * k + 1
      if c >= n then break end
      if c + 1 < n and job_less(heap[c + 1], heap[c]) then c = c + 1 end
      if not job_less(heap[c], last) then break end
      heap[k] = heap[c]
      k = c
    end
    heap[k] = last
  end
  return top
end
return function(n)
  heap, hsize = {}, 0
  local seed, total, id = 7, 0, 0
  for _ = 0, n - 1 do
    for _ = 0, 39 do
      seed = (seed * 75 + 74) % 65537
      heap_push(Job(seed % 500, id))
      id = id + 1
    end
    local pos = 0
    while hsize > 0 do
      local j = heap_pop()
      total = (total + (pos % 97 + 1) * j.prio + j.id % 13) % 1000003
      pos = pos + 1
      if j.runs < 2 then
        j.runs = j.runs + 1
        j.prio = j.prio + 37 + j.id % 11
        heap_push(j)
      end
    end
  end
  return total
end
