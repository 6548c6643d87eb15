-- A state machine, as bench/vm/fsm.gpa (the switch as an if-elseif chain).
return function(n)
  local state, t, x, hits = 0, 0, 0, 0
  for _ = 1, n do
    if state == 0 then
      t = t + 1
      if t >= 5 then state = 1; t = 0 end
    elseif state == 1 then
      t = t + 1
      x = x + 2
      if t >= 6 then state = 2; t = 0 end
    elseif state == 2 then
      t = t + 1
      x = x + 1
      if t >= 4 then state = 3; t = 0 end
    elseif state == 3 then
      hits = hits + 1
      if hits % 3 == 0 then state = 0 else state = 1 end
    else
      state = 0
    end
  end
  return x + hits * 1000 + state
end
