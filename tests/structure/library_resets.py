#!/usr/bin/env python3
"""Every library puts its process-wide state back in one reset, and the process reset calls them all
in the order of the link graph.

usage: library_resets.py <project root>

The libraries are read from the CMake files under src/: each `tarvex_subsystem(<name> DEPS ...
[EXCLUDE sub...])` makes the library tarvex_<name> of its folder (less the excluded subfolders and
subfolders that are libraries of their own), and a `target_sources(tarvex_<name> ...)` in another
folder adds that folder's sources to it. Each library must define `<Name>_ResetState()` in one of
its .cpp files (the name compared without case: DS_ResetState for tarvex_ds). The function
`Process_ResetState` must call each of them, once, top of the graph first: a library's reset before
the resets of every library it links, directly or through others. The library that defines
Process_ResetState has that function as its own reset.
"""
import os
import re
import sys

SUBSYSTEM = re.compile(r"\btarvex_subsystem\s*\(([^)]*)\)", re.S)
ADDED_SOURCES = re.compile(r"\btarvex_subsystem\b|\btarget_sources\s*\(\s*(tarvex_\w+)")
RESET_DEFINITION = re.compile(r"^\s*void\s+(\w+)_ResetState\s*\(\s*(?:void)?\s*\)\s*\{", re.M)
RESET_CALL = re.compile(r"\b(\w+)_ResetState\s*\(\s*\)\s*;")
PROCESS_DEFINITION = re.compile(r"^\s*void\s+Process_ResetState\s*\(\s*(?:void)?\s*\)\s*\{", re.M)


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def cmake_text(path):
    with open(path, encoding="utf-8") as f:
        return re.sub(r"#[^\n]*", "", f.read())


def read_libraries(root):
    """{library: {"folders": [(folder, excluded folders)], "deps": [library...]}}"""
    libraries = {}
    extra = []  # (library, folder) from target_sources
    src = os.path.join(root, "src")
    for folder, _, files in sorted(os.walk(src)):
        if "CMakeLists.txt" not in files:
            continue
        text = cmake_text(os.path.join(folder, "CMakeLists.txt"))
        for match in SUBSYSTEM.finditer(text):
            words = match.group(1).split()
            if not words:
                continue
            name, deps, excluded, mode = "tarvex_" + words[0], [], [], None
            for word in words[1:]:
                if word in ("DEPS", "EXCLUDE"):
                    mode = word
                elif mode == "DEPS" and word.startswith("tarvex_"):
                    deps.append(word)
                elif mode == "EXCLUDE":
                    excluded.append(os.path.join(folder, word))
            libraries[name] = {"folders": [(folder, excluded)], "deps": deps}
        for match in ADDED_SOURCES.finditer(text):
            if match.group(1):
                extra.append((match.group(1), folder))
    for name, folder in extra:
        if name in libraries:
            libraries[name]["folders"].append((folder, []))
    return libraries


def library_sources(libraries):
    """{library: [.cpp path...]}: each folder's files, less excluded subfolders and subfolders that
    belong to another library."""
    roots = {folder for lib in libraries.values() for folder, _ in lib["folders"]}
    sources = {}
    for name, lib in libraries.items():
        files = []
        for folder, excluded in lib["folders"]:
            for here, dirs, names in os.walk(folder):
                dirs[:] = sorted(d for d in dirs if os.path.join(here, d) not in roots
                                 and os.path.join(here, d) not in excluded)
                files += [os.path.join(here, n) for n in sorted(names) if n.endswith(".cpp")]
        sources[name] = files
    return sources


def reaches(libraries, start):
    seen, todo = set(), list(libraries.get(start, {}).get("deps", []))
    while todo:
        lib = todo.pop()
        if lib not in seen:
            seen.add(lib)
            todo += libraries.get(lib, {}).get("deps", [])
    return seen


def function_body(text, start):
    """The text between the brace that ends at `start` and its matching closing brace."""
    depth, i = 1, start
    while i < len(text) and depth:
        depth += {"{": 1, "}": -1}.get(text[i], 0)
        i += 1
    return text[start:i - 1]


def check(root):
    libraries = read_libraries(root)
    sources = library_sources(libraries)
    failures = []

    defined = {}  # library: (reset name, file)
    process = None  # (library, file, body)
    for name in sorted(libraries):
        short = name[len("tarvex_"):]
        for path in sources[name]:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = strip_comments(f.read())
            for match in RESET_DEFINITION.finditer(text):
                if match.group(1).lower() == short.lower():
                    defined[name] = (match.group(1) + "_ResetState", os.path.relpath(path, root))
            found = PROCESS_DEFINITION.search(text)
            if found:
                process = (name, os.path.relpath(path, root), function_body(text, found.end()))
    for name in sorted(libraries):
        if name not in defined:
            folder = os.path.relpath(libraries[name]["folders"][0][0], root)
            failures.append(f"{name}: no {name[len('tarvex_'):]}_ResetState() defined in {folder}/ (each library puts "
                            "its process-wide state back in one)")
    if process is None:
        failures.append("no Process_ResetState() defined in any library")
        return failures

    owner, where, body = process
    calls = [m.group(1) + "_ResetState" for m in RESET_CALL.finditer(body)]
    position = {}
    for index, call in enumerate(calls):
        position.setdefault(call, index)
    for name in sorted(libraries):
        if name == owner or name not in defined:
            continue
        reset = defined[name][0]
        count = calls.count(reset)
        if count == 0:
            failures.append(f"{name}: Process_ResetState ({where}) does not call {reset}")
        elif count > 1:
            failures.append(f"{name}: Process_ResetState ({where}) calls {reset} {count} times")
    if owner in libraries and reaches(libraries, owner) | {owner} != set(libraries):
        missing = sorted(set(libraries) - reaches(libraries, owner) - {owner})
        failures.append(f"{owner}: defines Process_ResetState ({where}) but does not link " + ", ".join(missing))
    for upper in sorted(libraries):
        if upper not in defined or defined[upper][0] not in position:
            continue
        for lower in sorted(reaches(libraries, upper)):
            if lower not in defined or defined[lower][0] not in position:
                continue
            if position[defined[lower][0]] < position[defined[upper][0]]:
                failures.append(f"Process_ResetState ({where}) calls {defined[lower][0]} before "
                                f"{defined[upper][0]}, but {upper} links {lower} (each library's reset comes before "
                                "those of the libraries below it)")
    return failures


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    failures = check(root)
    for failure in failures:
        print(failure)
    if failures:
        return 1
    print("every library has its reset, and the process reset calls each, top of the link graph first")
    return 0


if __name__ == "__main__":
    sys.exit(main())
