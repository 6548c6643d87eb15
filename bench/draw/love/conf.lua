-- The drawing benchmark's reference scene in LÖVE 11: an 800 x 600 window without vertical sync,
-- only the modules the scene needs.
function love.conf(t)
  t.window.width = 800
  t.window.height = 600
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
  t.modules.touch = false
  t.modules.video = false
end
