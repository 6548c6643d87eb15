-- Guards driven by states named by text, as bench/vm/guards.gpa: tables with a state string, an
-- if-elseif chain on it, abs and sign written out.
local abs = math.abs
local function sign(v) if v > 0 then return 1 elseif v < 0 then return -1 end return 0 end
local function guard_step(g, px)
  local s = g.state
  if s == "idle" then
    g.timer = g.timer - 1
    if g.timer <= 0 then
      g.state = "patrol"
      g.timer = 30
    end
  elseif s == "patrol" then
    g.x = g.x + g.dir
    g.timer = g.timer - 1
    if abs(px - g.x) < 40 then
      g.state = "chase"
      g.alert = g.alert + 1
    elseif g.timer <= 0 then
      g.dir = -g.dir
      g.state = "idle"
      g.timer = 10
    end
  elseif s == "chase" then
    g.x = g.x + sign(px - g.x) * 2
    local d = abs(px - g.x)
    if d < 4 then
      g.state = "attack"
      g.timer = 8
    elseif d > 80 then
      g.state = "search"
      g.timer = 20
    end
  elseif s == "attack" then
    g.timer = g.timer - 1
    if g.timer <= 0 then
      g.hits = g.hits + 1
      g.state = "chase"
    end
  elseif s == "search" then
    g.timer = g.timer - 1
    if abs(px - g.x) < 40 then
      g.state = "chase"
    elseif g.timer <= 0 then
      g.state = "patrol"
      g.timer = 30
    end
  else
    g.state = "idle"
  end
end
return function(n)
  local guards = {}
  for k = 0, 23 do
    guards[k + 1] = {x = k * 17 % 400, state = "idle", timer = k % 5, dir = (k % 2) * 2 - 1, alert = 0, hits = 0}
  end
  for f = 0, n - 1 do
    local px = (f * 3) % 400
    for k = 1, 24 do guard_step(guards[k], px) end
  end
  local total = 0
  for k = 1, 24 do
    local g = guards[k]
    total = total + g.x + 1000 * g.hits + 7 * g.alert + #g.state
  end
  return total
end
