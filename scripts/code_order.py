#!/usr/bin/env python3
"""Writes cmake/code_order.txt: the functions a run uses, in the order gold lays them out.

    scripts/code_order.py BUILD PROFILE... > cmake/code_order.txt

Each PROFILE is a callgrind output made with --demangle=no, one per process (the soak's child,
the player on a game...), of programs of the build folder BUILD. The functions of the first profile
come first, then those the next one adds, and so on; within a profile the most run first. Written
are the sections of BUILD's object files that hold them, one name a line: -ffunction-sections names
a function's section after its symbol, with a prefix where GCC placed the function by what it
knows of its use (.text.startup., .text.unlikely., .text.hot., .text.exit.); the cold part it
splits from a function lives in .text.unlikely.<function>.
How the profiles were made is in bench/README.md, "The program's code laid out as a run uses it".
"""
import os
import re
import subprocess
import sys


# Code a run reaches natively that a run under callgrind does not, written first. The collector
# thread's pacing (its sleeps, the passes' deadlines, the releases), whose timing valgrind's one
# thread at a time changes: every function of these objects. And the work the collector does while
# the main thread waits for its frame's end (under callgrind the frames never leave time: the wait,
# the thread's collection, its prefaulting, the results taken back), and the cold part of a method
# call's entry that a native run's timing takes. Found with `perf record -e page-faults -c 1 -d`
# on the soak: a fault in the code outside the ordered block names the function.
NATIVE_ONLY_OBJECTS = ["GCThread.cpp.o"]
NATIVE_ONLY = [
    "_Z15GCMarkWhileIdlel",
    "_Z18GCThread_WorkUntillb",
    "_Z17GCCollectOnThreadl",
    "_Z16MemPrefaultPagesl",
    "_Z24GCThread_TakeBackResultsv",
    "_ZN12_GLOBAL__N_13Run11EnterMethodILb1EEEiRKNS_5RInsnE.cold",
]

PREFIXES = (".text.", ".text.hot.", ".text.startup.", ".text.unlikely.", ".text.exit.")


def object_sections(build):
    """Every code section name of the object files under the build folder, and those of the
    NATIVE_ONLY_OBJECTS' functions (not their cold or start-up parts)."""
    objects = [os.path.join(d, f) for d, _, fs in os.walk(build) for f in fs if f.endswith(".o")]
    names, native = set(), []
    for i in range(0, len(objects), 200):
        out = subprocess.run(["readelf", "-SW"] + objects[i:i + 200], capture_output=True, text=True).stdout
        for part in re.split(r"^File: ", out, flags=re.M)[1:]:
            found = re.findall(r"\] (\.text\.\S+)", part)
            names.update(found)
            if os.path.basename(part.split("\n", 1)[0].strip()) in NATIVE_ONLY_OBJECTS:
                native += [n for n in found if not n.startswith((".text.unlikely.", ".text.startup."))]
    return names, native


def sections_of(fn, sections):
    if fn.endswith(".cold"):
        name = ".text.unlikely." + fn[: -len(".cold")]
        return [name] if name in sections else []
    # A complete-object constructor or destructor (C1, D1) is mostly an alias of the base-object
    # one (C2, D2), whose section holds both; some objects have it apart.
    names = [fn] + [fn.replace(a, b, 1) for a, b in (("C1E", "C2E"), ("D1E", "D2E")) if a in fn]
    found = []
    for name in names:
        found += [prefix + name for prefix in PREFIXES if prefix + name in sections][:1]
    return found


def profile_functions(path):
    """The functions outside shared libraries in one callgrind file, with their self cost."""
    objects, functions, cost = {}, {}, {}
    current_ob, current_fn, in_call = None, None, False
    for line in open(path, errors="replace"):
        m = re.match(r"^(c?)(ob|fl|fi|fe|fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
        if m:
            called, kind, ident, name = m.groups()
            table = objects if kind == "ob" else functions if kind == "fn" else None
            if table is not None and name is not None:
                table[ident] = name
            if kind == "ob" and not called:
                current_ob = objects.get(ident)
            elif kind == "fn" and not called:
                current_fn = functions.get(ident) if current_ob and ".so" not in current_ob else None
                if current_fn is not None:
                    cost.setdefault(current_fn, 0)
            continue
        if line.startswith("calls="):
            in_call = True  # the next cost line is the call's inclusive cost
            continue
        if line[:1].isdigit() or line[:1] in "+-*":
            if in_call:
                in_call = False
            elif current_fn is not None:
                parts = line.split()
                if len(parts) > 1 and parts[1].isdigit():
                    cost[current_fn] += int(parts[1])
    return cost


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sections, native = object_sections(sys.argv[1])
    seen = set()
    for section in native:
        if section not in seen:
            seen.add(section)
            print(section)
    for path in [None] + sys.argv[2:]:
        cost = {fn: 0 for fn in NATIVE_ONLY} if path is None else profile_functions(path)
        for fn in sorted(cost, key=lambda f: (-cost[f], f)):
            for section in sections_of(fn, sections):
                if section not in seen:
                    seen.add(section)
                    print(section)


if __name__ == "__main__":
    main()
