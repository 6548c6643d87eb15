#!/usr/bin/env python3
"""The player maps none of the libraries it opens on first use when it starts: their names must
not be among the shared objects the dynamic loader loads for the program (LD_TRACE_LOADED_OBJECTS
lists them, the whole tree, without running the program). With --run GAME, the player also runs
GAME's start-up without a window or sound (-headless -noaudio) and must open none of them while
it does (the loader's LD_DEBUG=files names every object it loads, at start or by dlopen).
Usage: startup_libraries.py PROGRAM [--run GAME] NAME..."""
import os
import re
import subprocess
import sys


def main():
    program, names = sys.argv[1], sys.argv[2:]
    game = None
    if names[:1] == ["--run"]:
        game, names = names[1], names[2:]
    env = dict(os.environ, LD_TRACE_LOADED_OBJECTS="1")
    listing = subprocess.run([program], env=env, capture_output=True, text=True, check=True).stdout
    loaded = [line.split()[0] for line in listing.splitlines() if line.strip()]
    if len(loaded) < 3:
        print("no library listing from", program)
        return 1
    found = [lib for lib in loaded if any(lib.startswith(name) for name in names)]
    for lib in found:
        print("loaded at start:", lib)
    print(len(loaded), "libraries at start;", len(found), "of", " ".join(names))
    if game:
        env = dict(os.environ, LD_DEBUG="files")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        run = subprocess.run([program, "-game", game, "-headless", "-noaudio"], env=env,
                             capture_output=True, text=True, timeout=120)
        opened = re.findall(r"file=(\S+) \[\d+\];\s+(?:dynamically loaded|needed) by", run.stderr)
        if run.returncode != 0 or len(opened) < 3:
            print("the headless run failed (exit code %d):" % run.returncode, run.stdout[-2000:])
            return 1
        during = sorted({lib for lib in opened if any(lib.startswith(name) for name in names)})
        for lib in during:
            print("opened by a headless run:", lib)
        print(len(set(opened)), "libraries in a headless run;", len(during), "of", " ".join(names))
        found += during
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
