-- LÖVE's side of the drawing benchmarks (bench_textured_quads, bench_particle_draw, bench_sprite_draw, bench_text_draw): a 640 x 480 window without vsync, no audio.
function love.conf(t)
  t.window.width = 640
  t.window.height = 480
  t.window.vsync = 0
  t.modules.audio = false
  t.modules.sound = false
  t.modules.joystick = false
end
