-- Method calls as bench/vm/method.gpa: the counter's add is a member of the counter itself.
return function(n)
  local c = {total = 0}
  c.add = function(self, k) self.total = self.total + k end
  local i = 0
  while i < n do
    c:add(i % 3)
    i = i + 1
  end
  return c.total
end
