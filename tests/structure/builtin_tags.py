#!/usr/bin/env python3
"""Every builtin handler is visible to tag-based tools.

usage: builtin_tags.py <project root> [--list]

Handlers are written through macros (BUILTIN(name), or a family macro whose #define holds
BUILTIN(<one of its parameters>)), which ctags cannot see through by itself; the rules in
.ctags.d/ at the root teach it. This check finds every handler the source defines, runs
universal-ctags from the root (so the rules apply) and fails, naming file:line, on each handler
it did not tag there. --list prints every handler with where it is defined.
"""
import os
import re
import shutil
import subprocess
import sys

DEFINE = re.compile(r"#define\s+(\w+)\(([^)]*)\)((?:[^\n]*\\\n)*[^\n]*)")
DIRECT = re.compile(r"^[ \t]*(?:static[ \t]+)?BUILTIN\((\w+)\)(?![^\n]*\\$)", re.M)


def sources(root):
    for top in ("src",):
        for d, _, files in os.walk(os.path.join(root, top)):
            for f in sorted(files):
                if f.endswith((".cpp", ".h")):
                    path = os.path.join(d, f)
                    yield os.path.relpath(path, root), open(path, encoding="utf-8", errors="replace").read()


def family_macros(texts):
    """Macros other than BUILTIN whose body defines a handler named by one of their parameters:
    name -> index of that parameter."""
    found = {}
    for _, text in texts:
        for m in DEFINE.finditer(text):
            name, params, body = m.group(1), m.group(2), m.group(3)
            inner = re.search(r"BUILTIN\((\w+)\)", body)
            if name == "BUILTIN" or not inner:
                continue
            params = [p.strip() for p in params.split(",")]
            if inner.group(1) in params:
                found[name] = params.index(inner.group(1))
    return found


def handlers(root):
    """(name, file, line) of every handler the source defines."""
    texts = list(sources(root))
    families = family_macros(texts)
    out = []
    for rel, text in texts:
        # A #define's body names parameters, not handlers: blank it, keeping the line numbers.
        plain = DEFINE.sub(lambda m: "\n" * m.group(0).count("\n"), text)
        for m in DIRECT.finditer(plain):
            out.append((m.group(1), rel, plain.count("\n", 0, m.start()) + 1))
        for name, index in families.items():
            for m in re.finditer(r"^[ \t]*" + name + r"\(([^)\n]*)", text, re.M):
                args = [a.strip() for a in m.group(1).split(",")]
                if index < len(args) and re.fullmatch(r"\w+", args[index]):
                    out.append((args[index], rel, text.count("\n", 0, m.start()) + 1))
    return out


def tags(root):
    ctags = shutil.which("ctags")
    if not ctags:
        sys.exit("builtin_tags: ctags not found (universal-ctags; scripts/deps.sh installs it)")
    done = subprocess.run([ctags, "-R", "-f", "-", "--fields=+n", "--languages=C++", "src"], cwd=root,
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("builtin_tags: ctags failed: " + done.stderr.strip())
    seen = set()
    for line in done.stdout.splitlines():
        parts = line.split("\t")
        number = next((p[5:] for p in parts if p.startswith("line:")), None)
        if len(parts) >= 3 and number:
            seen.add((parts[0], parts[1], int(number)))
    return seen


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    root = sys.argv[1]
    found = handlers(root)
    if not found:
        sys.exit("builtin_tags: no builtin handler found under src/")
    seen = tags(root)
    missing = [h for h in found if h not in seen]
    if "--list" in sys.argv[2:]:
        for name, rel, line in sorted(found, key=lambda h: (h[1], h[2])):
            print(f"{rel}:{line}: {name}")
    for name, rel, line in missing:
        print(f"{rel}:{line}: builtin handler {name} is not tagged by ctags (add a rule to .ctags.d/builtins.ctags)")
    print(f"builtin_tags: {len(found) - len(missing)} of {len(found)} handlers tagged")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
