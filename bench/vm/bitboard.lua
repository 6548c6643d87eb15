-- Bitboards and flags, as bench/vm/bitboard.gpa: Lua's integer bit operators, heights in a table
-- indexed from 0, won a local function.
local function won(b)
  local m = b & (b >> 7)
  if m & (m >> 14) ~= 0 then return true end
  m = b & (b >> 6)
  if m & (m >> 12) ~= 0 then return true end
  m = b & (b >> 8)
  if m & (m >> 16) ~= 0 then return true end
  m = b & (b >> 1)
  if m & (m >> 2) ~= 0 then return true end
  return false
end
return function(n)
  local seed, wins0, wins1, draws, moves, hash, pc = 1, 0, 0, 0, 0, 0, 0
  local height = {}
  for _ = 1, n do
    local b0, b1, flags, player, count = 0, 0, 0, 0, 0
    for c = 0, 6 do height[c] = c * 7 end
    local won_game = false
    while count < 42 do
      seed = (seed * 75 + 74) % 65537
      local col = seed % 7
      while height[col] == col * 7 + 6 do col = (col + 1) % 7 end
      local bit = 1 << height[col]
      height[col] = height[col] + 1
      flags = flags | (1 << col)
      hash = ((hash << 5) ~ (hash >> 19) ~ height[col]) & 16777215
      count = count + 1
      moves = moves + 1
      local bb
      if player == 0 then
        b0 = b0 | bit
        bb = b0
      else
        b1 = b1 | bit
        bb = b1
      end
      if won(bb) then
        if player == 0 then wins0 = wins0 + 1 else wins1 = wins1 + 1 end
        won_game = true
        break
      end
      player = 1 - player
    end
    if not won_game then draws = draws + 1 end
    local f = flags
    while f ~= 0 do
      f = f & (f - 1)
      pc = pc + 1
    end
  end
  return 1000000 * wins0 + 1000 * wins1 + draws + 7 * moves + pc + hash
end
