# A game with texture groups, raw textures and embedded images loads them and runs: the group
# names texture pages that the texture chunk then turns into texture ids.
# expect-debug: Process Chunk: TGIN
# expect-debug: Process Chunk: EMBI
# expect-debug: Finished PrepareGame() 
# expect: Entering main loop.
# exit: 0
header GEN8
  version 17
  project "groups"
  display "Texture Groups"
  window 320 240
  rooms 0
  speed 30
end
groups 1
  group "Default" pages 0 1 sprites 0
  group "level_one" pages 1
end
embedded 1
  image "pt_shape_cloud" 0 0 2 1 0 0 2 1 2 1 1
  image "pt_shape_smoke" 0 0 2 1 0 0 2 1 2 1 1
end
pages
  page 0 0 2 1 0 0 2 1 2 1 0
  page 0 0 1 1 0 0 1 1 1 1 1
end
textures new
  texture 0 0 raw 2 1 0 0xFF0000FF 0xFF00FF00
  texture 0 3 raw 1 1 1 0xF800
end
strings
