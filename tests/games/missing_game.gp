# A game file that does not exist: the message, and exit code 1.
# nogame
# args: -game @WORK@/absent.win
# expect-stderr: Unable to find game!!: 
# expect-stderr: absent.win
# exit: 1
chunk GEN8 hex 01 0F 0000
