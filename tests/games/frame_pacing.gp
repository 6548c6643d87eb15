# The running player paces a 30-fps game: over about two seconds it runs some 60 frames, never the
# thousands an unpaced loop would (a loose check that pacing happens at all; the pacing itself is
# proven against a fake clock in the unit tests). The lower bound is low on purpose: a loaded machine
# starts the player late and starves it, which says nothing about pacing. SIGTERM from the runner is
# the quit request, so the run ends cleanly.
# run-for: 2
# expect: Entering main loop.
# frames: 10 80
# exit: 0
header GEN8
  version 14
  major 2
  speed 30
end
strings
