# A FORM whose size word is not the file length minus 8 is refused: no chunk is read.
# rawgame: FORMxxxxGEN8
# expect: its FORM size word is not the file length minus 8
# expect-debug: Failed to load the game
# exit: 1
