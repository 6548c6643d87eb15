-- Terrain from value noise, as bench/vm/noise.gpa: the permutation table 0-based in a table, lerp
-- and frac written out as ours computes them, the comparisons with the maths epsilon (0.00001).
local floor = math.floor
local E = 0.00001
local perm = {}
local function value(ix, iy)
  return perm[(perm[ix & 255] + iy) & 255] / 255
end
local function lerp(a, b, t) return a + (b - a) * t end
local function noise2(x, y)
  local ix, iy = floor(x), floor(y)
  local fx, fy = x - ix, y - iy
  local u = fx * fx * (3 - 2 * fx)
  local v = fy * fy * (3 - 2 * fy)
  return lerp(lerp(value(ix, iy), value(ix + 1, iy), u), lerp(value(ix, iy + 1), value(ix + 1, iy + 1), u), v)
end
local function fbm(x, y)
  local t, amp, freq = 0, 0.5, 1
  for _ = 1, 4 do
    t = t + amp * noise2(x * freq, y * freq)
    amp = amp * 0.5
    freq = freq * 2
  end
  return t
end
return function(n)
  for i = 0, 255 do perm[i] = i end
  local seed = 7
  for i = 255, 1, -1 do
    seed = (seed * 75 + 74) % 65537
    local j = seed % (i + 1)
    perm[i], perm[j] = perm[j], perm[i]
  end
  local total, water, rock = 0, 0, 0
  for r = 0, n - 1 do
    for i = 0, 23 do
      for j = 0, 23 do
        local h = fbm((i + r * 3) * 0.13, j * 0.13)
        if h - 0.35 < -E then
          water = water + 1
        elseif h - 0.6 >= -E then
          rock = rock + 1
        end
        total = total + floor(h * 1000)
      end
    end
  end
  return total + 7 * water + 3 * rock
end
