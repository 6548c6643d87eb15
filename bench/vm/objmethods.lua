-- Method calls over an array of structs of two kinds, as bench/vm/objmethods.gpa: each object's
-- step is a closure bound to it, as a method bound in a constructor.
return function(n)
  local function mover(v)
    local o = {pos = 0, vel = v}
    o.step = function(dt) o.pos = o.pos + o.vel * dt end
    return o
  end
  local function spinner(v)
    local o = {angle = 0, pos = 0, vel = v * 2}
    o.step = function(dt) o.angle = o.angle + 1; o.pos = o.pos + o.vel * dt end
    return o
  end
  local a = {}
  for k = 0, 15 do
    if k % 2 == 0 then a[k] = mover(k + 1) else a[k] = spinner(k + 1) end
  end
  local r = 0
  while r < n do
    for k = 0, 15 do a[k].step(1) end
    r = r + 1
  end
  local t = 0
  for k = 0, 15 do t = t + a[k].pos end
  return t
end
