# A vector sprite record whose mesh names a vertex it does not have fails the load with the chunk
# named and the reason; nothing is drawn from it.
# expect: Corrupt game data, chunk SPRT: sprite 0 ("spr_broken"): its vector data: a triangle names 7 of 3 vertices
# no-other: Corrupt
# expect-debug: Failed to load the game
# exit: 1
header GEN8
  version 17
  major 2
  rooms 0
end
vector "vs_broken"
  shape 1
  subshape
  fill solid 0xFF0000FF
  mesh 0 -1
  vertices 0 0 200 0 0 200
  triangles 0 1 7
  timeline 0 200 0 200
  frame
  object 0 1
end
sprites newer
  sprite "spr_broken" size 10 10 vector "vs_broken"
end
strings
