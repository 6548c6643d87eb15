-- The drawing benchmark's reference scene in LÖVE 11: a 640 x 480 window without vertical sync,
-- only the modules the scene needs.
function love.conf(t)
  t.window.width = 640
  t.window.height = 480
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
  t.modules.physics = false
  t.modules.touch = false
  t.modules.video = false
end
