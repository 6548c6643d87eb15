-- Colour maths over a strip of pixels, as bench/vm/colour.gpa: colours as integers, the builtins
-- as local functions (merge_colour rounds half to even, as the player's does in single precision,
-- exact here: the amounts are quarters).
local floor = math.floor
local function rgb(r, g, b) return r + g * 256 + b * 65536 end
local function red(c) return c & 255 end
local function green(c) return (c >> 8) & 255 end
local function blue(c) return (c >> 16) & 255 end
local function clamp(v, lo, hi)
  if lo > v then v = lo end
  if hi < v then return hi end
  return v
end
local function round(x)
  local f = floor(x)
  local d = x - f
  if d > 0.5 or (d == 0.5 and f % 2 == 1) then return f + 1 end
  return f
end
local function merge(a, b, amount)
  local keep = 1 - amount
  local c = 0
  for shift = 0, 16, 8 do
    local ca, cb = (a >> shift) & 255, (b >> shift) & 255
    c = c | ((round(ca * keep + cb * amount) & 255) << shift)
  end
  return c
end
return function(n)
  local pal, px = {}, {}
  for k = 0, 15 do pal[k] = rgb(k * 37 % 256, k * 91 % 256, k * 53 % 256) end
  for p = 0, 63 do px[p] = pal[p % 16] end
  local m = {0.6, 0.3, 0.1, 0.2, 0.7, 0.1, 0.1, 0.2, 0.7}
  local total = 0
  for f = 0, n - 1 do
    local amount = (f % 4) * 0.25
    for p = 0, 63 do
      local c = px[p]
      local r, g, b = red(c), green(c), blue(c)
      local nr = clamp(floor(r * m[1] + g * m[2] + b * m[3] + 12), 0, 255)
      local ng = clamp(floor(r * m[4] + g * m[5] + b * m[6]), 0, 255)
      local nb = clamp(floor(r * m[7] + g * m[8] + b * m[9] - 8), 0, 255)
      ng = round(ng + (255 - ng) * 0.5)
      local c2 = merge(rgb(nr, ng, nb), pal[(p + f) % 16], amount)
      local lum = (r * 77 + g * 151 + b * 28) >> 8
      total = total + lum + (c2 & 255) + ((c2 >> 16) & 255)
      px[p] = c2 ~ (f & 7)
    end
  end
  for p = 0, 63 do total = total + px[p] % 1000 end
  return total
end
