# The running player paces a 30-fps game: over about two seconds it runs some 60 frames (a loose
# check that pacing happens at all; the pacing itself is proven against a fake clock in the unit
# tests). SIGTERM from the runner is the quit request, so the run ends cleanly.
# run-for: 2
# expect: Entering main loop.
# frames: 40 80
# exit: 0
header GEN8
  version 14
  major 2
  speed 30
end
strings
