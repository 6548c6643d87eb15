-- Sprite animation on a keyframe timeline, as bench/vm/anim.gpa: the instances a list of tables,
-- the tracks arrays of {time, x, y}.
local floor = math.floor
local actors = {}
for k = 1, 48 do actors[k] = {} end
local tracks = {
  {{0, 0, 0}, {20, 100, 40}, {45, 60, 120}, {60, 0, 0}},
  {{0, 10, 10}, {15, 30, 90}, {30, 200, 90}, {50, 120, 20}, {60, 10, 10}},
  {{0, 300, 0}, {30, 0, 300}, {60, 300, 0}},
  {{0, 50, 50}, {10, 60, 40}, {20, 70, 50}, {30, 60, 60}, {40, 50, 50}, {60, 50, 50}},
}
return function(n)
  local k = 0
  for _, e in ipairs(actors) do
    e.track = k % 4
    e.t = k * 5 % 60
    e.frame = 0
    e.fspeed = 0.25 * (1 + k % 3)
    e.loops = 0
    e.px, e.py = 0, 0
    k = k + 1
  end
  local total = 0
  for _ = 1, n do
    for _, e in ipairs(actors) do
      e.t = e.t + 1
      if e.t >= 60 then
        e.t = e.t - 60
        e.loops = e.loops + 1
      end
      e.frame = e.frame + e.fspeed
      if e.frame >= 8 then e.frame = e.frame - 8 end
      local tr = tracks[e.track + 1]
      local j = 1
      while tr[j + 1][1] <= e.t do j = j + 1 end
      local a, b = tr[j], tr[j + 1]
      local u = (e.t - a[1]) / (b[1] - a[1])
      e.px = a[2] + (b[2] - a[2]) * u
      e.py = a[3] + (b[3] - a[3]) * u
      total = total + floor(e.px) + 2 * floor(e.py) + floor(e.frame)
    end
  end
  for _, e in ipairs(actors) do total = total + e.loops * 1000 + e.t end
  return total
end
