#!/usr/bin/env python3
"""The player maps none of the libraries it opens on first use when it starts: their names must
not be among the shared objects the dynamic loader loads for the program (LD_TRACE_LOADED_OBJECTS
lists them, the whole tree, without running the program).
Usage: startup_libraries.py PROGRAM NAME..."""
import os
import subprocess
import sys


def main():
    program, names = sys.argv[1], sys.argv[2:]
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
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
