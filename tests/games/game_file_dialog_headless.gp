# No game beside the player and none named, in a headless run: no dialog is asked for (zenity,
# faked first on PATH with a display set, never runs) and the process ends with exit code 1
# without a message.
# nogame
# env: PATH=@WORK@/bin:@PATH@
# env: DISPLAY=:99
# env: WAYLAND_DISPLAY=
# script-line: bin/zenity #!/bin/sh
# script-line: bin/zenity touch "$(dirname "$0")/../zenity-ran"
# script-line: bin/zenity exit 1
# absent: zenity-ran
# no-stderr: Unable to find game
# exit: 1
header GEN8
end
