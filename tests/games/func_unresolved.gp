# A function name that no builtin, script or extension has ends the load with exit code 1.
# expect: Unable to find function no_such_function
# exit: 1
header GEN8
end
chunk FUNC
  u32 1
  string "no_such_function"
  u32 0 0
end
strings
