-- A tween library, as bench/vm/tween.gpa: each easing a small local function, the dispatcher an
-- if-elseif chain.
local sin, floor = math.sin, math.floor
local function clamp(v, lo, hi)
  if lo > v then v = lo end
  if hi < v then return hi end
  return v
end
local function lerp(a, b, t) return a + (b - a) * t end
local function ease_in_quad(t) return t * t end
local function ease_out_quad(t) return 1 - (1 - t) * (1 - t) end
local function ease_in_out_cubic(t)
  if t < 0.5 then return 4 * t * t * t end
  return 1 - (-2 * t + 2) ^ 3 / 2
end
local function ease_out_sine(t) return sin(t * 1.5707963267948966) end
local function ease_out_back(t)
  local u = t - 1
  return 1 + 2.70158 * u * u * u + 1.70158 * u * u
end
local function ease_out_bounce(t)
  local u
  if t < 0.36363636363636365 then return 7.5625 * t * t end
  if t < 0.7272727272727273 then
    u = t - 0.5454545454545454
    return 7.5625 * u * u + 0.75
  end
  if t < 0.9090909090909091 then
    u = t - 0.8181818181818182
    return 7.5625 * u * u + 0.9375
  end
  u = t - 0.9545454545454546
  return 7.5625 * u * u + 0.984375
end
local function ease(kind, t)
  local r
  if kind == 0 then r = t
  elseif kind == 1 then r = ease_in_quad(t)
  elseif kind == 2 then r = ease_out_quad(t)
  elseif kind == 3 then r = ease_in_out_cubic(t)
  elseif kind == 4 then r = ease_out_sine(t)
  elseif kind == 5 then r = ease_out_back(t)
  elseif kind == 6 then r = ease_out_bounce(t)
  else r = t end
  return r
end
local function tween_value(a, b, kind, t) return lerp(a, b, ease(kind, clamp(t, 0, 1))) end
return function(n)
  local starts = {0, 10, -40, 100, 25, 300, -7}
  local total = 0
  for f = 0, n - 1 do
    for k = 0, 27 do
      local t = (f + k * 7) % 75 / 60 - 0.125
      if (f + k) // 75 % 2 == 1 then t = 1 - t end
      local a = starts[k % 7 + 1]
      total = total + tween_value(a, a + 50 + k * 10, k % 7, t)
    end
  end
  return floor(total * 1000)
end
