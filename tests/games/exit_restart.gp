# "-exit" hands over to a second game in the same process; the second ends the process.
# copy-as: second game.win
# args: -exit "@WORK@/second game.win"
# expect-debug: KQW Game launching. Game file: 
# expect-debug: game.win
# expect-debug: Run_Start
# expect-debug: KQW Game launching. Game file: 
# expect-debug: second game.win
# expect-debug: Run_Start
# expect: Entering main loop.
# expect: Entering main loop.
# exit: 0
header GEN8
end
