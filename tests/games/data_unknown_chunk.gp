# An unknown chunk tag is logged with its size, the chunks after it are still read, and the
# load fails; an unknown tag of size 0 is skipped silently.
# expect-debug: unknown Chunk ZZZZ:4
# expect-debug: Chunk SEQN not used yet: 2 bytes kept
# expect-debug: Failed to load the game
# exit: 1
# no-other: Corrupt
header GEN8
end
chunk YYYY hex
chunk ZZZZ hex 01020304
chunk SEQN hex 0102
