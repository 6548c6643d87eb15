# A runtime error in a step event that no script catches: the step reads an instance variable
# that was never set. The report goes to the release console as "ERROR!!! :: " with the error
# text, the run ends there (the step's next line never prints) and the process exits with 1.
# expect: before the error
# expect: Entering main loop.
# expect: step
# expect: ERROR!!! :: ############################################################################################
# expect: ERROR in
# expect: action number 1
# expect: of  Step Event0
# expect: for object obj_faulty:
# expect: Variable obj_faulty.never_set(100000, -2147483648) not set before reading it.
# expect: at step
# expect: ############################################################################################
# no-other: after the error
# no-other: ^step$
# no-other: ERROR
# exit: 1
# run-for: 20
header GEN8
  version 17
  rooms 0
end
codes 17
  entry "create" create
  entry "step" step
end
variables 17
  instances 2
end
functions 17
end
objects 17
  object "obj_faulty"
  event create code 0
  event step code 1
end
rooms 17
  room "rm_fault"
  instance 0 0 0 100001
end
strings
asm create
  push.s "before the error"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
asm step
  push.s "step"
  conv.s.v
  call.i show_debug_message 1
  popz.v
  push.v self.never_set
  call.i show_debug_message 1
  popz.v
  push.s "after the error"
  conv.s.v
  call.i show_debug_message 1
  popz.v
end
