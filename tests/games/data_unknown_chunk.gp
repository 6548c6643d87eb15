# An unknown chunk tag is logged with its size, the chunks after it are still read (the sequence
# chunk's count is checked), and the load fails; an unknown tag of size 0 is skipped silently.
# expect-debug: unknown Chunk ZZZZ:4
# expect-debug: Failed to load the game
# expect: Corrupt game data, chunk SEQN: sequence count 5 does not fit in the chunk (0 bytes left)
# no-other: Corrupt
# exit: 1
header GEN8
end
chunk YYYY hex
chunk ZZZZ hex 01020304
chunk SEQN hex 0100000005000000
