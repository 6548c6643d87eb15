# A windowed run (the offscreen driver) makes the device on the software rasteriser and presents
# every frame; the offscreen display reports no refresh rate, so the first vertical-blank wait
# finds no output and pacing reverts to sleeping; frames keep coming.
# run-for: 2.5
# expect: Entering main loop.
# expect-debug: GR_D3D_Init()
# expect-debug: DirectX11: Using warp device
# expect-debug: Vsync timing not supported in this output configuration - reverting to sleep-based timing
# frames: 10 150
# exit: 0
header GEN8
  version 14
  major 2
  speed 60
end
strings
