-- A loop over game state held in globals, as bench/vm/globals.gpa (Lua's own globals).
return function(n)
  score, lives, timer, level, combo = 0, 3, 0, 1, 0
  for i = 0, n - 1 do
    timer = timer + 1
    if timer % 60 == 0 then level = level + 1 end
    combo = (combo + i) % 17
    score = score + combo * level
    if score > 1000000 then
      score = score - 1000000
      lives = lives + 1
    end
  end
  return score + lives * 1000000 + level
end
