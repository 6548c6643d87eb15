-- The player's random generator for the Lua twins that draw from it (combat, dungeon): WELL512a
-- seeded by the LCG as random_set_seed seeds it, irandom from two draws. Loaded by dofile.
local M = 0xFFFFFFFF
local s, idx = {}, 0
local function seed(v)
  for i = 0, 15 do
    v = ((v * 214013 + 2531011) & M) >> 16
    s[i] = v
  end
  idx = 0
end
local function well()
  local i = idx
  local a = s[i]
  local c = s[(i + 13) & 15]
  local b = a ~ c ~ ((a << 16) & M) ~ ((c << 15) & M)
  c = s[(i + 9) & 15]
  c = c ~ (c >> 11)
  a = b ~ c
  s[i] = a
  local d = a ~ ((a << 5) & 0xDA442D24)
  i = (i + 15) & 15
  local e = s[i]
  s[i] = (e ~ b ~ d ~ (e << 2) ~ (b << 18) ~ (c << 28)) & M
  idx = i
  return s[i]
end
local function irandom(n)
  local low = well()
  local high = well() & 0x7FFFFFFF
  return ((high << 32) | low) % (n + 1)
end
return {seed = seed, irandom = irandom}
