#!/usr/bin/env python3
"""The libraries in link order, as README.md's "Layout" section lists them.

usage: library_layout.py <build dir>                  prints the table
       library_layout.py <build dir> --write README   puts the table in the README
       library_layout.py <build dir> --check README   fails when the README disagrees

Reads <build dir>/library_graph.txt (the configured graph: "<library> <archive> <dep>...") and
prints one line per library, lowest first (a library after every library it links; libraries
that could go in either order keep the graph file's order, which is the top-level CMakeLists.txt
order): its name, its folders under src/ (the folder its archive is built in and the folders
whose CMakeLists.txt build into it) and the libraries it links directly.

The README lies at the top of the project whose src/ is read. In it the table stands between the lines LAYOUT_BEGIN and LAYOUT_END. Below it the list
of what each library owns, up to the line beginning OWNS_END, has one entry per folder of a
library, each beginning "    src/<folder>/"; --check fails when the table differs from the graph
or when those entries do not name the libraries' folders in the table's order.
"""
import os
import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

import folder_includes  # noqa: E402
from library_graph import read_graph  # noqa: E402

LAYOUT_BEGIN = "<!-- library table: tests/structure/library_layout.py build --write README.md -->"
LAYOUT_END = "<!-- end of the library table -->"
OWNS_END = "Outside the libraries:"
ENTRY = re.compile(r"^    (src/[\w/]+/)")


def link_order(graph):
    """The libraries lowest first; ties keep the graph's order."""
    done, order = set(), []
    names = list(graph)
    while len(order) < len(names):
        ready = [n for n in names if n not in done and all(d in done or d not in graph for d in graph[n])]
        if not ready:
            raise ValueError("the library graph has a cycle: " + ", ".join(n for n in names if n not in done))
        order.append(ready[0])
        done.add(ready[0])
    return order


def library_folders(root, build, archives):
    """Library -> its folders under src/ ("src/x/"), the archive's own folder first."""
    src_root = Path(root) / "src"
    folders = {}
    for lib, archive in archives.items():
        rel = os.path.relpath(os.path.dirname(archive), os.path.join(build, "src"))
        folders[lib] = [f"src/{rel}/"]
    library_of, _ = folder_includes.read_links(root, folder_includes.find_folders(root))
    for folder, lib in sorted(library_of.items()):
        entry = f"src/{folder}/"
        if lib in folders and entry not in folders[lib] and (src_root / folder).is_dir():
            folders[lib].append(entry)
    return folders


def table(root, build):
    graph, archives = read_graph(Path(build) / "library_graph.txt")
    order = link_order(graph)
    folders = library_folders(root, build, archives)
    short = {lib: lib.removeprefix("tarvex_") for lib in order}
    rows = [("library", "folders", "links directly")]
    for lib in order:
        deps = [short[d] for d in order if d in graph[lib]]
        rows.append((short[lib], ", ".join(folders[lib]), ", ".join(deps) or "-"))
    widths = [max(len(r[i]) for r in rows) for i in range(2)]
    lines = [f"    {r[0]:<{widths[0]}}  {r[1]:<{widths[1]}}  {r[2]}".rstrip() for r in rows]
    return lines, [folder for lib in order for folder in folders[lib]]


def readme_parts(text):
    """(lines before the table, the table's lines, lines after it); ValueError without markers."""
    lines = text.split("\n")
    try:
        begin = lines.index(LAYOUT_BEGIN)
        end = lines.index(LAYOUT_END, begin)
    except ValueError:
        raise ValueError(f"no library table: the lines \"{LAYOUT_BEGIN}\" and \"{LAYOUT_END}\"") from None
    # The table is an indented block with a blank line on either side.
    return lines[:begin + 2], lines[begin + 2:end - 1], lines[end - 1:]


def owns_entries(after):
    """The folder of each entry of the list after the table, up to OWNS_END."""
    entries = []
    for line in after:
        if line.startswith(OWNS_END):
            break
        m = ENTRY.match(line)
        if m:
            entries.append(m.group(1))
    return entries


def check(root, build, readme):
    expected, folders = table(root, build)
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    try:
        _, found, after = readme_parts(text)
    except ValueError as e:
        return [f"{readme}: {e}"]
    failures = []
    if found != expected:
        failures.append(f"{readme}: the library table differs from the link graph; run "
                        f"tests/structure/library_layout.py <build dir> --write {readme}. The graph's table:\n"
                        + "\n".join(expected))
    entries = owns_entries(after)
    if entries != folders:
        failures.append(f"{readme}: the list of what each library owns names {', '.join(entries) or 'nothing'}; "
                        f"the libraries' folders in link order are {', '.join(folders)} (one entry each, in that "
                        "order)")
    return failures


def write(root, build, readme):
    expected, _ = table(root, build)
    with open(readme, encoding="utf-8") as f:
        before, _, after = readme_parts(f.read())
    with open(readme, "w", encoding="utf-8") as f:
        f.write("\n".join(before + expected + after))


def main():
    args = sys.argv[1:]
    if len(args) not in (1, 3) or (len(args) == 3 and args[1] not in ("--write", "--check")):
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    build = args[0]
    # The README lies at the top of its project.
    root = os.path.dirname(os.path.abspath(args[2])) if len(args) == 3 else str(HERE.parent.parent)
    try:
        if len(args) == 1:
            print("\n".join(table(root, build)[0]))
            return 0
        if args[1] == "--write":
            write(root, build, args[2])
            return 0
        failures = check(root, build, args[2])
    except (OSError, ValueError) as e:
        print(e)
        return 1
    for failure in failures:
        print(failure)
    if failures:
        return 1
    print("the README's library table and list follow the link graph")
    return 0


if __name__ == "__main__":
    sys.exit(main())
