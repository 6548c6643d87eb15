-- A tokenizer and evaluator of a small expression language, as bench/vm/calc.gpa: the tokens and
-- the parser's position as upvalues (the script's globals), tables from 0, the language's % the
-- script's mod (math.fmod: the sign of the left side).
local tk, tv, pos, vx, vy = {}, {}, 0, 0, 0
local function tokenize(s)
  local n = #s
  local i, t = 1, 0
  while i <= n do
    local c = string.byte(s, i)
    if c == 32 then
      i = i + 1
    elseif c >= 48 and c <= 57 then
      local v = 0
      while c >= 48 and c <= 57 do
        v = v * 10 + c - 48
        i = i + 1
        c = 0
        if i <= n then c = string.byte(s, i) end
      end
      tk[t] = 0
      tv[t] = v
      t = t + 1
    else
      local k = 0
      if c == 120 then k = 1
      elseif c == 121 then k = 2
      elseif c == 43 then k = 10
      elseif c == 45 then k = 11
      elseif c == 42 then k = 12
      elseif c == 37 then k = 13
      elseif c == 40 then k = 20
      elseif c == 41 then k = 21
      end
      tk[t] = k
      i = i + 1
      t = t + 1
    end
  end
  tk[t] = 99
  return t
end
local expr
local function factor()
  local k = tk[pos]
  pos = pos + 1
  if k == 0 then return tv[pos - 1] end
  if k == 1 then return vx end
  if k == 2 then return vy end
  if k == 20 then
    local v = expr()
    pos = pos + 1
    return v
  end
  return 0
end
local function term()
  local v = factor()
  while true do
    local k = tk[pos]
    if k == 12 then
      pos = pos + 1
      v = v * factor()
    elseif k == 13 then
      pos = pos + 1
      v = math.fmod(v, factor())
    else
      break
    end
  end
  return v
end
expr = function()
  local v = term()
  while true do
    local k = tk[pos]
    if k == 10 then
      pos = pos + 1
      v = v + term()
    elseif k == 11 then
      pos = pos + 1
      v = v - term()
    else
      break
    end
  end
  return v
end
return function(n)
  local texts = {
    "(x + 3) * (y - 2) % 7 + x * x",
    "12 * x - (y + 4) * (x + 1) % 9",
    "((x * 7 + y) % 11) * (3 + y * 2) - 40",
    "x * y * y - (x + 100) % 13 + 5 * (2 + 3 * (x - y))",
  }
  local total = 0
  for r = 0, n - 1 do
    for e = 1, 4 do
      total = total + tokenize(texts[e])
      for j = 0, 7 do
        vx = (r + j) % 17
        vy = (r * 3 + j * 5) % 23
        pos = 0
        total = total + expr()
      end
    end
  end
  return total
end
