# A FORM whose size word is not the file length minus 8 is refused: no chunk is read.
# rawgame: FORMxxxxGEN8
# expect: The game file @GAME@ is not a well-formed FORM container: its FORM size word is not the file length minus 8
# expect-debug: Failed to load the game
# exit: 1
