# Each end action of path following, and the end-of-path event, in a real run. Five instances
# follow the straight path (0, 0) - (16, 0) relative to where they stand (x 100), four of them at
# speed 4 (a quarter of the path per step) and one backwards at speed -4 (it starts at position
# 1, so its first step puts it 12 pixels along). Their create events print [ "start", tag, frame,
# x, path_position, path_speed, path_index ], their end steps [ tag, frame, x, path_position,
# path_speed, path_index, speed, direction ] and their end-of-path events [ "end of path", tag,
# frame, x ]; the controller counts the frames in its begin step and ends the game in the ninth.
# The path moves an instance without motion of its own: speed reads 0 after every step and
# direction is the heading of the step's move (180 walking back).
# In frame 4 every instance reaches an end in its direction of travel. It stands on that end
# for the step, and the end action sets where the next step starts from:
# - stop (0): stays at position 1, path_index -1; it never moves again;
# - restart (1): position 0, so frame 5 starts the path again at x 104 (a move back, heading 180);
# - continue (2): position 0 with the path shifted by its span, so it walks on to 120 ... 132;
# - reverse (3): path_speed 4 becomes -4 and it walks back, reaching the start in frame 8, where
#   the speed becomes 4 again;
# - 4, out of range (the backwards instance): position 1 and path_index -1 although it ended at
#   position 0.
# The stop instance's end-of-path event creates a child during the motion stage; the child
# starts the path at speed 16 with end action continue, so each of its path steps reaches the
# end. Created after the walk's current place, it moves in that same stage (x 200 to 216) but
# gets no end-of-path event before frame 5; from then on it gets one every step. The child's
# end-of-path event in frame 6 creates a grandchild of the same kind; the child is the last
# instance of the walk, so the grandchild is not reached: it stays at x 300 in frame 6 and moves,
# and gets its first end-of-path event, in frame 7.
# expect: [ "start","stop",0,100,0,4,0 ]
# expect: [ "start","restart",0,100,0,4,0 ]
# expect: [ "start","continue",0,100,0,4,0 ]
# expect: [ "start","reverse",0,100,0,4,0 ]
# expect: [ "start","other",0,100,1,-4,0 ]
# expect: Entering main loop.
# expect: [ "stop",1,104,0.25,4,0,0,0 ]
# expect: [ "restart",1,104,0.25,4,0,0,0 ]
# expect: [ "continue",1,104,0.25,4,0,0,0 ]
# expect: [ "reverse",1,104,0.25,4,0,0,0 ]
# expect: [ "other",1,112,0.75,-4,0,0,0 ]
# expect: [ "stop",2,108,0.50,4,0,0,0 ]
# expect: [ "restart",2,108,0.50,4,0,0,0 ]
# expect: [ "continue",2,108,0.50,4,0,0,0 ]
# expect: [ "reverse",2,108,0.50,4,0,0,0 ]
# expect: [ "other",2,108,0.50,-4,0,0,180 ]
# expect: [ "stop",3,112,0.75,4,0,0,0 ]
# expect: [ "restart",3,112,0.75,4,0,0,0 ]
# expect: [ "continue",3,112,0.75,4,0,0,0 ]
# expect: [ "reverse",3,112,0.75,4,0,0,0 ]
# expect: [ "other",3,104,0.25,-4,0,0,180 ]
# expect: [ "end of path","stop",4,116 ]
# expect: [ "start","child",4,200,0,16,0 ]
# expect: [ "end of path","restart",4,116 ]
# expect: [ "end of path","continue",4,116 ]
# expect: [ "end of path","reverse",4,116 ]
# expect: [ "end of path","other",4,100 ]
# expect: [ "stop",4,116,1,4,-1,0,0 ]
# expect: [ "restart",4,116,0,4,0,0,0 ]
# expect: [ "continue",4,116,0,4,0,0,0 ]
# expect: [ "reverse",4,116,1,-4,0,0,0 ]
# expect: [ "other",4,100,1,-4,-1,0,180 ]
# expect: [ "child",4,216,0,16,0,0,0 ]
# expect: [ "end of path","child",5,232 ]
# expect: [ "stop",5,116,1,4,-1,0,0 ]
# expect: [ "restart",5,104,0.25,4,0,0,180 ]
# expect: [ "continue",5,120,0.25,4,0,0,0 ]
# expect: [ "reverse",5,112,0.75,-4,0,0,180 ]
# expect: [ "other",5,100,1,-4,-1,0,180 ]
# expect: [ "child",5,232,0,16,0,0,0 ]
# expect: [ "end of path","child",6,248 ]
# expect: [ "start","grandchild",6,300,0,16,0 ]
# expect: [ "stop",6,116,1,4,-1,0,0 ]
# expect: [ "restart",6,108,0.50,4,0,0,0 ]
# expect: [ "continue",6,124,0.50,4,0,0,0 ]
# expect: [ "reverse",6,108,0.50,-4,0,0,180 ]
# expect: [ "other",6,100,1,-4,-1,0,180 ]
# expect: [ "child",6,248,0,16,0,0,0 ]
# expect: [ "grandchild",6,300,0,16,0,0,0 ]
# expect: [ "end of path","child",7,264 ]
# expect: [ "end of path","grandchild",7,316 ]
# expect: [ "stop",7,116,1,4,-1,0,0 ]
# expect: [ "restart",7,112,0.75,4,0,0,0 ]
# expect: [ "continue",7,128,0.75,4,0,0,0 ]
# expect: [ "reverse",7,104,0.25,-4,0,0,180 ]
# expect: [ "other",7,100,1,-4,-1,0,180 ]
# expect: [ "child",7,264,0,16,0,0,0 ]
# expect: [ "grandchild",7,316,0,16,0,0,0 ]
# expect: [ "end of path","restart",8,116 ]
# expect: [ "end of path","continue",8,132 ]
# expect: [ "end of path","reverse",8,100 ]
# expect: [ "end of path","child",8,280 ]
# expect: [ "end of path","grandchild",8,332 ]
# expect: [ "stop",8,116,1,4,-1,0,0 ]
# expect: [ "restart",8,116,0,4,0,0,0 ]
# expect: [ "continue",8,132,0,4,0,0,0 ]
# expect: [ "reverse",8,100,0,4,0,0,180 ]
# expect: [ "other",8,100,1,-4,-1,0,180 ]
# expect: [ "child",8,280,0,16,0,0,0 ]
# expect: [ "grandchild",8,332,0,16,0,0,0 ]
# expect: ###game_end###0
# no-other: ^\[
# exit: 0
# run-for: 20
header GEN8
  version 17
  last_instance 100006
  rooms 0
end
codes 17
  entry "ctl_create" ctl_create
  entry "ctl_begin" ctl_begin
  entry "walker_create" walker_create
  entry "report" report
  entry "path_ended" path_ended
end
variables 17
  globals 4
  instances 4
end
functions 17
end
paths
  path "pth_line" closed false
  point 0 0
  point 16 0
end
objects 17
  object "obj_ctl"
  event create code 0
  event step begin code 1
  object "obj_stop"
  event create code 2
  event step end code 3
  event other 8 code 4
  object "obj_restart"
  event create code 2
  event step end code 3
  event other 8 code 4
  object "obj_continue"
  event create code 2
  event step end code 3
  event other 8 code 4
  object "obj_reverse"
  event create code 2
  event step end code 3
  event other 8 code 4
  object "obj_other"
  event create code 2
  event step end code 3
  event other 8 code 4
  object "obj_child"
  event create code 2
  event step end code 3
  event other 8 code 4
  object "obj_grandchild"
  event create code 2
  event step end code 3
  event other 8 code 4
end
rooms 17
  room "rm_paths"
  instance 0 0 0 100001
  instance 1 100 0 100002
  instance 2 100 20 100003
  instance 3 100 40 100004
  instance 4 100 60 100005
  instance 5 100 80 100006
end
strings
# Per object index: the walker's tag, path speed and end action.
asm ctl_create
  pushi.e 0
  pop.v.i global.frame
  push.s "stop"
  conv.s.v
  pushi.e 1
  pop.v.v global.tags[]
  pushi.e 4
  conv.i.v
  pushi.e 1
  pop.v.v global.speeds[]
  pushi.e 0
  conv.i.v
  pushi.e 1
  pop.v.v global.actions[]
  push.s "restart"
  conv.s.v
  pushi.e 2
  pop.v.v global.tags[]
  pushi.e 4
  conv.i.v
  pushi.e 2
  pop.v.v global.speeds[]
  pushi.e 1
  conv.i.v
  pushi.e 2
  pop.v.v global.actions[]
  push.s "continue"
  conv.s.v
  pushi.e 3
  pop.v.v global.tags[]
  pushi.e 4
  conv.i.v
  pushi.e 3
  pop.v.v global.speeds[]
  pushi.e 2
  conv.i.v
  pushi.e 3
  pop.v.v global.actions[]
  push.s "reverse"
  conv.s.v
  pushi.e 4
  pop.v.v global.tags[]
  pushi.e 4
  conv.i.v
  pushi.e 4
  pop.v.v global.speeds[]
  pushi.e 3
  conv.i.v
  pushi.e 4
  pop.v.v global.actions[]
  push.s "other"
  conv.s.v
  pushi.e 5
  pop.v.v global.tags[]
  pushi.e -4
  conv.i.v
  pushi.e 5
  pop.v.v global.speeds[]
  pushi.e 4
  conv.i.v
  pushi.e 5
  pop.v.v global.actions[]
  push.s "child"
  conv.s.v
  pushi.e 6
  pop.v.v global.tags[]
  pushi.e 16
  conv.i.v
  pushi.e 6
  pop.v.v global.speeds[]
  pushi.e 2
  conv.i.v
  pushi.e 6
  pop.v.v global.actions[]
  push.s "grandchild"
  conv.s.v
  pushi.e 7
  pop.v.v global.tags[]
  pushi.e 16
  conv.i.v
  pushi.e 7
  pop.v.v global.speeds[]
  pushi.e 2
  conv.i.v
  pushi.e 7
  pop.v.v global.actions[]
end
asm ctl_begin
  pushg.v frame
  pushi.e 1
  add.i.v
  pop.v.v global.frame
  pushg.v frame
  pushi.e 9
  conv.i.v
  set.v.v ge
  bf done
  call.i game_end 0
  popz.v
done:
end
# path_start(pth_line, speed, action, relative), then [ "start", tag, frame, x, position, speed, index ].
asm walker_create
  push.v self.object_index
  conv.v.i
  push.v global.tags[]
  pop.v.v self.tag
  pushi.e 0
  conv.i.v
  push.v self.object_index
  conv.v.i
  push.v global.actions[]
  push.v self.object_index
  conv.v.i
  push.v global.speeds[]
  pushi.e 0
  conv.i.v
  call.i path_start 4
  popz.v
  push.s "start"
  conv.s.v
  pushi.e 0
  pop.v.v self.r[]
  push.v self.tag
  pushi.e 1
  pop.v.v self.r[]
  pushg.v frame
  pushi.e 2
  pop.v.v self.r[]
  push.v self.x
  pushi.e 3
  pop.v.v self.r[]
  push.v self.path_position
  pushi.e 4
  pop.v.v self.r[]
  push.v self.path_speed
  pushi.e 5
  pop.v.v self.r[]
  push.v self.path_index
  pushi.e 6
  pop.v.v self.r[]
  push.v self.r
  call.i show_debug_message 1
  popz.v
end
asm report
  push.v self.tag
  pushi.e 0
  pop.v.v self.p[]
  pushg.v frame
  pushi.e 1
  pop.v.v self.p[]
  push.v self.x
  pushi.e 2
  pop.v.v self.p[]
  push.v self.path_position
  pushi.e 3
  pop.v.v self.p[]
  push.v self.path_speed
  pushi.e 4
  pop.v.v self.p[]
  push.v self.path_index
  pushi.e 5
  pop.v.v self.p[]
  push.v self.speed
  pushi.e 6
  pop.v.v self.p[]
  push.v self.direction
  pushi.e 7
  pop.v.v self.p[]
  push.v self.p
  call.i show_debug_message 1
  popz.v
end
# [ "end of path", tag, frame, x ]; the stop walker's end makes the child at (200, 0), the
# child's end in frame 6 the grandchild at (300, 0).
asm path_ended
  push.s "end of path"
  conv.s.v
  pushi.e 0
  pop.v.v self.q[]
  push.v self.tag
  pushi.e 1
  pop.v.v self.q[]
  pushg.v frame
  pushi.e 2
  pop.v.v self.q[]
  push.v self.x
  pushi.e 3
  pop.v.v self.q[]
  push.v self.q
  call.i show_debug_message 1
  popz.v
  push.v self.object_index
  pushi.e 1
  set.i.v eq
  bf not_stop
  pushi.e 6
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 200
  conv.i.v
  call.i instance_create_depth 4
  popz.v
  b done
not_stop:
  push.v self.object_index
  pushi.e 6
  set.i.v eq
  bf done
  pushg.v frame
  pushi.e 6
  set.i.v eq
  bf done
  pushi.e 7
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 0
  conv.i.v
  pushi.e 300
  conv.i.v
  call.i instance_create_depth 4
  popz.v
done:
end
