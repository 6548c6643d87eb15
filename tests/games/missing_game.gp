# A game file that does not exist: the message, and exit code 1.
# nogame
# args: -game @WORK@/absent.win
# expect-stderr: Unable to find game!!: 
# expect-stderr: absent.win
# exit: 1
header GEN8
end
