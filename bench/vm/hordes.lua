-- Enemies as state machines over parallel arrays, as bench/vm/hordes.gpa: tables from 0, an
-- if-elseif chain for the switch.
local abs = math.abs
return function(n)
  local st, ex, ey, hp, tm = {}, {}, {}, {}, {}
  for i = 0, 39 do
    st[i] = 0
    ex[i] = (i * 53) % 600
    ey[i] = (i * 29) % 400
    hp[i] = 0
    tm[i] = i % 7
  end
  local kills, hits, total = 0, 0, 0
  for f = 0, n - 1 do
    local px = (f * 5) % 600
    local py = (f * 3) % 400
    for i = 0, 39 do
      local s = st[i]
      if s == 0 then
        tm[i] = tm[i] - 1
        if tm[i] <= 0 then
          st[i] = 1
          hp[i] = 3 + i % 4
          tm[i] = 20
        end
      elseif s == 1 then
        ex[i] = (ex[i] + i % 3 - 1 + 600) % 600
        tm[i] = tm[i] - 1
        local d = abs(px - ex[i]) + abs(py - ey[i])
        if d < 120 then
          st[i] = 2
        elseif tm[i] <= 0 then
          tm[i] = 20
          ey[i] = (ey[i] + 37) % 400
        end
      elseif s == 2 then
        if px > ex[i] then ex[i] = ex[i] + 2 elseif px < ex[i] then ex[i] = ex[i] - 2 end
        if py > ey[i] then ey[i] = ey[i] + 2 elseif py < ey[i] then ey[i] = ey[i] - 2 end
        local d = abs(px - ex[i]) + abs(py - ey[i])
        if d < 6 then
          st[i] = 3
          tm[i] = 5
        elseif d > 200 then
          st[i] = 1
          tm[i] = 10
        end
      elseif s == 3 then
        tm[i] = tm[i] - 1
        if tm[i] <= 0 then
          hits = hits + 1
          hp[i] = hp[i] - 1
          if hp[i] <= 0 then
            st[i] = 5
            kills = kills + 1
            tm[i] = 30
          else
            st[i] = 4
            tm[i] = 15
          end
        end
      elseif s == 4 then
        if px > ex[i] then ex[i] = ex[i] - 3 else ex[i] = ex[i] + 3 end
        ex[i] = (ex[i] + 600) % 600
        tm[i] = tm[i] - 1
        if tm[i] <= 0 then st[i] = 2 end
      else
        tm[i] = tm[i] - 1
        if tm[i] <= 0 then
          st[i] = 0
          tm[i] = 1 + i % 7
          ex[i] = (ex[i] + 97) % 600
        end
      end
    end
    total = total + st[f % 40]
  end
  total = total + kills * 1000 + hits * 7
  for i = 0, 39 do total = total + ex[i] + ey[i] end
  return total
end
