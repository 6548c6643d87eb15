-- A HUD's text every frame, as bench/vm/hud.gpa. A number's text as string() makes it: an
-- integral value without decimals, any other with two ("99.75", "99.50").
local fmt = string.format
local function text(v)
  if v == math.floor(v) then return fmt("%d", v) end
  return fmt("%.2f", v)
end
return function(n)
  local score, hp, ammo, total = 0, 100, 30, 0
  for f = 0, n - 1 do
    score = score + 17
    hp = hp - 0.25
    if hp < 0 then hp = 100 end
    local s = "Score: " .. text(score) .. "  HP " .. text(hp) .. "/" .. text(100) .. "  Time " ..
      fmt("%7.2f", f / 60.0) .. "  x" .. text(f % 9)
    total = total + #s
    if s:find("x0", 1, true) then total = total + 1 end
    ammo = ammo - 1
    if ammo <= 0 then ammo = 30 end
    local a = "Ammo " .. text(ammo) .. "/30"
    total = total + #a
  end
  return total
end
