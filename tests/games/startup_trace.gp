# Start-up runs every step in order, announcing each on the start-up trace, and a headless run
# ends after Run_Start without a frame.
# expect-debug: Create Error Form
# expect-debug: *     Ondrel Games Corvane v1.0(999)[r32908]    *
# expect-debug: CorvaneLoadGame: 
# expect-debug: IFF wad found
# expect-debug: Get Resolution
# expect-debug: InitTXLFunctions
# expect-debug: Fini
# expect-debug: Create Window
# expect-debug: Init Graphics
# expect-debug: IO Init
# expect-debug: Process Messages
# expect-debug: Splash!
# expect-debug: Start Frame
# expect-debug: Part Create Textures
# expect-debug: Debug Init Remote Interface
# expect-debug: VM Init
# expect-debug: Do The Work
# expect-debug: LoadGameData()
# expect-debug: PrepareGame()
# expect-debug: Finished PrepareGame() 
# expect-debug: Run_Start
# expect: Entering main loop.
# exit: 0
header GEN8
  project "startup"
end
strings
