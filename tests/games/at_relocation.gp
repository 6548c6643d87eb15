# Started from the game's own directory, a file named A@B@C moves to A/B/C.
# touch: A@B@C
# touch: .hidden@file
# exists: A/B/C
# absent: A@B@C
# exists: .hidden@file
# exit: 0
header GEN8
end
