#!/usr/bin/env python3
"""The project's libraries form a graph without cycles, each takes symbols only from libraries it
links (directly or through the libraries below it), and each direct link is used.

usage: library_graph.py <build dir>

Reads <build dir>/library_graph.txt (written at configure time: "<library> <archive> <dep>...").
Fails when the declared graph has a cycle; when an object of one library refers to a symbol that
only a library outside its links defines (a call upward that the link lines hide: static libraries
link in any order that happens to resolve); or when a library links another directly and refers
to none of the symbols that other one defines (an idle link, which only widens what the library
may include and hides the real order of the layers).
"""
import subprocess
from concurrent.futures import ThreadPoolExecutor
import sys
from pathlib import Path


def read_graph(path):
    graph, archives = {}, {}
    for line in path.read_text().splitlines():
        parts = line.split()
        if not parts:
            continue
        graph[parts[0]] = parts[2:]
        archives[parts[0]] = parts[1]
    return graph, archives


def find_cycle(graph):
    """A list of libraries forming a cycle, or None."""
    state = {}  # 1 on the path, 2 done
    path = []

    def visit(node):
        state[node] = 1
        path.append(node)
        for dep in graph.get(node, []):
            if state.get(dep) == 1:
                return path[path.index(dep):] + [dep]
            if dep not in state:
                found = visit(dep)
                if found:
                    return found
        path.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state:
            found = visit(node)
            if found:
                return found
    return None


def reach(graph, node):
    seen, todo = set(), [node]
    while todo:
        for dep in graph.get(todo.pop(), []):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def symbols(archive):
    """(defined, undefined) symbol sets of a static library, from one nm pass."""
    out = subprocess.run(["nm", "-g", archive], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] not in "Uvw":
            defined.add(parts[2])
        elif len(parts) == 2 and parts[0] in ("U", "w", "v"):
            undefined.add(parts[1])
    return defined, undefined - defined


def check(build):
    """The failures of the graph in <build>/library_graph.txt and its archives, and the graph."""
    graph, archives = read_graph(Path(build) / "library_graph.txt")
    failures = []
    cycle = find_cycle(graph)
    if cycle:
        failures.append("the library graph has a cycle: " + " -> ".join(cycle))

    defs, undefs = {}, {}
    present = {}
    for lib, archive in archives.items():
        if not Path(archive).exists():
            failures.append(f"{lib}: no archive at {archive} (build first)")
            continue
        present[lib] = archive
    # One nm a library, run side by side: the archives are large and nm spends its time reading them.
    with ThreadPoolExecutor(max_workers=min(8, len(present) or 1)) as pool:
        for lib, (defined, undefined) in zip(present, pool.map(symbols, present.values())):
            defs[lib], undefs[lib] = defined, undefined
    owner = {}
    for lib, names in defs.items():
        for name in names:
            owner.setdefault(name, set()).add(lib)
    for lib, names in sorted(undefs.items()):
        for dep in graph.get(lib, []):
            if dep in defs and not names & defs[dep]:
                failures.append(f"{lib} links {dep} directly but uses none of its symbols: drop the link")
        allowed = reach(graph, lib)
        wrong = {}
        for name in names:
            owners = owner.get(name)
            if owners and lib not in owners and not owners & allowed:
                for other in owners:
                    wrong.setdefault(other, []).append(name)
        for other, names_used in sorted(wrong.items()):
            demangled = subprocess.run(["c++filt"], input="\n".join(sorted(names_used)[:5]), capture_output=True,
                                       text=True).stdout.split("\n")
            failures.append(f"{lib} uses {len(names_used)} symbol(s) of {other}, which it does not link: "
                            + "; ".join(d for d in demangled if d))
    return failures, graph


def main():
    failures, graph = check(sys.argv[1])
    for failure in failures:
        print(failure)
    if failures:
        return 1
    print(f"{len(graph)} libraries, no cycle, every symbol taken from below, every direct link used")
    return 0


if __name__ == "__main__":
    sys.exit(main())
