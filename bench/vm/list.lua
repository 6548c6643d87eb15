-- A linked list walked with a method, as bench/vm/list.gpa: a table per node whose get is a
-- closure bound to it, as a method bound in a constructor.
return function(n)
  local head = 0
  for i = 0, n - 1 do
    local o = {value = i % 7, next_node = head}
    o.get = function() return o.value end
    head = o
  end
  local t = 0
  for _ = 1, 4 do
    local p = head
    for _ = 1, n do
      t = t + p.get()
      p = p.next_node
    end
  end
  return t
end
