-- Integer maths with constants on either side, as bench/vm/intmath.gpa (GML's mod keeps the
-- dividend's sign: every dividend here is non-negative, so Lua's % agrees).
return function(n)
  local s, u, i = 0, 0, 0
  while i < n do
    s = (31 * s + 7 * i + (100 - i % 13)) % 1000003
    if 5 < i % 11 then s = s + 1 end
    u = u + i / 8
    i = i + 1
  end
  return s + u
end
