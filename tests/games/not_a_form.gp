# A file that is not a FORM container fails the load: exit code 1, not a silent empty game.
# rawgame: this is not a data file
# expect-debug: Loaded File
# expect-debug: Failed to load the game
# exit: 1
