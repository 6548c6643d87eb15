#!/usr/bin/env python3
"""The functions cmake/code_order.txt names lie together in the program: the stretch of code from
the first of them to the last is no longer than their own sizes, each rounded up to the 64 bytes a
function may be aligned to, and one 64 KB fault-around window. Only the names the program holds
count (the file also names the benchmarks' own functions), each of them once; and most of the file
must be found, or it no longer names this build's functions.
Usage: code_layout.py PROGRAM ORDER_FILE"""
import subprocess
import sys

PREFIXES = (".text.hot.", ".text.startup.", ".text.unlikely.", ".text.exit.", ".text.")


def function_name(section):
    for prefix in PREFIXES:
        if section.startswith(prefix):
            return section[len(prefix):]
    return None


def main():
    program, order_file = sys.argv[1], sys.argv[2]
    listing = subprocess.run(["nm", "-S", "--defined-only", program], capture_output=True, text=True,
                             check=True).stdout
    functions, copies = {}, {}
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) == 4 and parts[2] in "tTwW":
            functions[parts[3]] = (int(parts[0], 16), int(parts[1], 16))
            copies[parts[3]] = copies.get(parts[3], 0) + 1
    # A local function of several objects (a clone GCC made in each) names several sections;
    # which copies a run used is not known here.
    functions = {name: where for name, where in functions.items() if copies[name] == 1}
    sections = [line.strip() for line in open(order_file) if line.strip()]
    found = {}
    for section in sections:
        name = function_name(section)
        # A cold part split from a function keeps its own symbol; constructors and destructors
        # are found by their base-object name, which the section carries.
        for symbol in (name, name + ".cold") if section.startswith(".text.unlikely.") else (name,):
            if symbol in functions:
                found[symbol] = functions[symbol]
    if len(found) * 2 < len(sections):
        print(f"{order_file} names {len(sections)} sections, {len(found)} of them in {program}")
        return 1
    starts = sorted(found.values())
    first, last = starts[0][0], max(address + size for address, size in starts)
    room = sum((size + 63) // 64 * 64 for _, size in starts) + 64 * 1024
    print(f"{len(found)} ordered functions in {last - first} bytes from {first:#x}; room {room}")
    if last - first > room:
        for address, size in starts[:3] + starts[-3:]:
            print(f"  {address:#x} +{size}:",
                  next(name for name, where in found.items() if where == (address, size)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
