-- A save line built and summed, as bench/vm/saveline.gpa: .. and tostring of integers, the
-- checksum by string.byte.
return function(n)
  local names = {[0] = "Aria", "Bram", "Cole", "Dana", "Eryn"}
  local total = 0
  for r = 0, n - 1 do
    local slot = r % 3
    local hp = 100 - r % 37
    local x = (r * 13) % 640
    local y = (r * 7) % 480
    local line = "P" .. tostring(slot) .. ";" .. names[r % 5] .. ";hp=" .. tostring(hp) .. ";pos=" .. tostring(x) .. "," .. tostring(y) .. ";inv="
    for k = 0, 5 do
      line = line .. (tostring((r + k * 11) % 64) .. "x" .. tostring(1 + (r * k) % 9))
      if k < 5 then line = line .. "|" end
    end
    local a, b = 1, 0
    for i = 1, #line do
      a = (a + string.byte(line, i)) % 65521
      b = (b + a) % 65521
    end
    total = (total + b * 65536 + a + #line) % 1000000007
  end
  return total
end
