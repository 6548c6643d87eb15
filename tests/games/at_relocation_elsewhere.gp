# Started from any other directory (a home directory, say), no file there is moved.
# touch: home/keep@me
# cwd: home
# exists: home/keep@me
# absent: home/keep/me
# exit: 0
header GEN8
end
