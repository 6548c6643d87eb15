#!/usr/bin/env python3
"""Games run one after another in one process give exactly what each gives alone.

usage: one_process.py --player P --sequence S --gamepack G --harness RunGameTest.cmake
                      --work DIR [--fixtures DIR] [--peer-words FILE] GAME.gp...

Each game's folder is made ready once (RunGameTest.cmake with PREPARE_ONLY) and kept aside. Each
game then runs alone in a fresh process of the player, and its "-output" log and exit code are
kept. Then the whole list runs in one process of the sequence program (every game started as the
player starts, run to its end, and followed by the process reset), twice: in the order given and
in the reverse order, so that every game runs once after each of the others. Before each run every
folder is put back as it was made. A game whose log or exit code differs from its own alone fails
the test, named with the game that ran just before it and the first lines that differ.
"""
import argparse
import difflib
import os
import re
import shutil
import subprocess
import sys


def read_run(path):
    run = {"cwd": None, "env": [], "args": [], "run_for": None}
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            key, _, value = line.partition(" ")
            if key == "cwd":
                run["cwd"] = value
            elif key == "env":
                run["env"].append(value)
            elif key == "arg":
                run["args"].append(value)
            elif key == "run-for":
                run["run_for"] = int(value)
    return run


def restore(work, name):
    folder = os.path.join(work, name)
    shutil.rmtree(folder, ignore_errors=True)
    shutil.copytree(os.path.join(work, name + ".made"), folder, symlinks=True)


# Lines that carry a measure of the run itself (times in microseconds, the memory the allocator
# holds), which differ between two runs of one game in fresh processes too: their figures are
# compared as "#", the rest of the line exactly.
MEASURES = [re.compile(p) for p in (r"^Collision Event time\(microsecs\)=(\d+)$",
                                     r"^CreateColPairs took ([\d.]+)s (\d+) usecs ",
                                     r"^Total memory used = (\d+)\((0x[0-9a-fA-F]+)\) bytes$")]


def without_measures(line):
    for pattern in MEASURES:
        found = pattern.search(line)
        if found:
            for i in range(len(found.groups()), 0, -1):
                line = line[:found.start(i)] + "#" + line[found.end(i):]
    return line


def read_log(work, name):
    try:
        with open(os.path.join(work, name, "output.log"), encoding="utf-8", errors="replace") as f:
            return [without_measures(line) for line in f.read().splitlines()]
    except FileNotFoundError:
        return None


def base_env():
    env = dict(os.environ)
    env["SDL_VIDEODRIVER"] = "offscreen"
    env["SDL_AUDIODRIVER"] = "dummy"
    return env


def main():
    parser = argparse.ArgumentParser()
    for option in ("player", "sequence", "gamepack", "harness", "work"):
        parser.add_argument("--" + option, required=True)
    parser.add_argument("--fixtures", default="")
    parser.add_argument("--peer-words", default="")
    parser.add_argument("games", nargs="+")
    opts = parser.parse_args()
    work = os.path.abspath(opts.work)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    names, runs = [], {}
    for source in opts.games:
        name = os.path.splitext(os.path.basename(source))[0]
        folder = os.path.join(work, name)
        done = subprocess.run(["cmake", f"-DPLAYER={opts.player}", f"-DGAMEPACK={opts.gamepack}",
                               f"-DSOURCE={source}", f"-DWORK={folder}", f"-DFIXTURES={opts.fixtures}",
                               f"-DPEER_WORDS={opts.peer_words}", "-DPREPARE_ONLY=ON", "-P", opts.harness],
                              capture_output=True, text=True)
        if done.returncode != 0:
            print(f"{name}: could not be made ready\n{done.stdout}{done.stderr}")
            return 1
        shutil.copytree(folder, folder + ".made", symlinks=True)
        names.append(name)
        runs[name] = read_run(os.path.join(folder, "run.txt"))

    # Alone, each in a fresh process.
    alone = {}
    for name in names:
        run = runs[name]
        env = base_env()
        for e in run["env"]:
            key, _, value = e.partition("=")
            env[key] = value
        # A game run for a while is asked to quit then (SIGTERM), as the game tests' harness asks it.
        command = [opts.player] + run["args"]
        if run["run_for"]:
            command = ["timeout", "--preserve-status", "-s", "TERM", str(run["run_for"])] + command
        try:
            done = subprocess.run(command, cwd=run["cwd"], env=env, capture_output=True, text=True,
                                  errors="replace", timeout=(run["run_for"] or 0) + 60)
            code = done.returncode
        except subprocess.TimeoutExpired:
            code = "timeout"
        alone[name] = (code, read_log(work, name))
        if alone[name][1] is None:
            print(f"{name}: alone, it wrote no output log (exit {code})")
            return 1
        restore(work, name)

    failures = []
    for order in (names, list(reversed(names))):
        for name in order:
            restore(work, name)
        listing = os.path.join(work, "sequence.txt")
        with open(listing, "w", encoding="utf-8") as f:
            for name in order:
                f.write(f"game {name}\n")
                with open(os.path.join(work, name + ".made", "run.txt"), encoding="utf-8") as r:
                    f.write(r.read())
        limit = sum((runs[n]["run_for"] or 0) + 30 for n in order) + 60
        try:
            done = subprocess.run([opts.sequence, listing], env=base_env(), capture_output=True, text=True,
                                  errors="replace", timeout=limit)
            out, err = done.stdout, f"the sequence ended with status {done.returncode}\n{done.stderr}"
        except subprocess.TimeoutExpired as e:
            out = (e.stdout or b"").decode(errors="replace") if isinstance(e.stdout, bytes) else (e.stdout or "")
            err = "the sequence timed out"
        codes = {}
        for line in out.splitlines():
            parts = line.split()
            if len(parts) == 4 and parts[0] == "game" and parts[2] == "exit":
                codes[parts[1]] = int(parts[3])
        for i, name in enumerate(order):
            after = f"after {order[i - 1]}" if i else "first"
            if name not in codes:
                failures.append(f"{name} ({after}): did not come back (the process ended or hung)\n"
                                + "\n".join(out.splitlines()[-10:] + err.splitlines()[-10:]))
                break
            code_alone, log_alone = alone[name]
            log = read_log(work, name)
            if codes[name] != code_alone:
                failures.append(f"{name} ({after}): exit code {codes[name]}, alone {code_alone}")
            if log != log_alone:
                diff = difflib.unified_diff(log_alone, log or [], "alone", "in one process", lineterm="", n=1)
                failures.append(f"{name} ({after}): its output differs from its own alone\n"
                                + "\n".join(list(diff)[:24]))
    for failure in failures:
        print(failure)
    if failures:
        return 1
    print(f"{len(names)} games, each the same alone and after every other in one process")
    return 0


if __name__ == "__main__":
    sys.exit(main())
