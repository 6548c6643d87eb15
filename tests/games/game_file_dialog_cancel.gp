# No game beside the player and none named: the open-file dialog (zenity, faked first on PATH with
# a display set) is cancelled, and the process ends with exit code 1 without a message.
# nogame
# env: PATH=@WORK@/bin:@PATH@
# env: DISPLAY=:99
# env: WAYLAND_DISPLAY=
# script-line: bin/zenity #!/bin/sh
# script-line: bin/zenity for a in "$@"; do printf '[%s]' "$a" >&2; done; echo >&2
# script-line: bin/zenity exit 1
# expect-stderr: [--file-selection]
# no-stderr: Unable to find game
# exit: 1
# run-for: 20
header GEN8
end
