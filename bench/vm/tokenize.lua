-- A debug console's command line, as bench/vm/tokenize.gpa: string.byte to scan, names built one
-- string.char at a time, symbols by string.sub, the values in a table keyed by name.
local byte, char, sub, abs = string.byte, string.char, string.sub, math.abs

local function tokenize(src, toks)
  local n = #src
  local i = 1
  while i <= n do
    local c = byte(src, i)
    if c == 32 then
      i = i + 1
    elseif c >= 48 and c <= 57 then
      local v = 0
      while i <= n do
        c = byte(src, i)
        if c < 48 or c > 57 then break end
        v = v * 10 + c - 48
        i = i + 1
      end
      toks[#toks + 1] = v
    elseif (c >= 97 and c <= 122) or c == 95 then
      local w = ""
      while i <= n do
        c = byte(src, i)
        if not ((c >= 97 and c <= 122) or c == 95 or (c >= 48 and c <= 57)) then break end
        w = w .. char(c)
        i = i + 1
      end
      toks[#toks + 1] = w
    else
      local w = sub(src, i, i)
      if i < n and byte(src, i + 1) == 61 then
        w = w .. "="
        i = i + 1
      end
      toks[#toks + 1] = w
      i = i + 1
    end
  end
  return #toks
end

local function term(t, vars)
  if type(t) == "string" then
    local v = vars[t]
    if v == nil then return 0 end
    return v
  end
  return t
end

local function evaluate(toks, vars)
  local name, op = toks[1], toks[2]
  local val = term(toks[3], vars)
  for k = 4, #toks, 2 do
    local t = toks[k]
    local rhs = term(toks[k + 1], vars)
    if t == "+" then
      val = val + rhs
    elseif t == "-" then
      val = val - rhs
    else
      val = val * rhs
    end
  end
  local cur = term(name, vars)
  if op == "+=" then
    val = cur + val
  elseif op == "-=" then
    val = cur - val
  end
  val = abs(val) % 100003
  vars[name] = val
  return val
end

return function(n)
  local lines = {"hp = 100 + ", "gold += 3 * ", "hp -= gold * 2 - ", "xp_total += hp + gold * 2 + ",
                 "mana = mana + 5 + ", "ammo_max = ammo_max * 3 + "}
  local vars = {}
  local total = 0
  for r = 0, n - 1 do
    local line = lines[r % 6 + 1] .. tostring(r % 97)
    local toks = {}
    local count = tokenize(line, toks)
    total = total + evaluate(toks, vars) + count + byte(toks[1], 1)
  end
  return total
end
