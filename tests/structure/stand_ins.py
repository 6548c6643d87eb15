#!/usr/bin/env python3
"""Keeps src/stand_ins.txt honest.

Every function or global that a stand-in file defines must be listed there with the subsystem that
replaces it, and no listed stand-in may outlive its module: the check fails when a listed name is
defined (or, for a host table member, installed) anywhere in src/ outside the stand-in files.
Usage: stand_ins.py <project root>
"""
import os
import re
import sys

KEYWORDS = {"if", "for", "while", "switch", "return", "sizeof", "namespace", "struct", "class",
            "enum", "union", "using", "typedef", "static_assert", "template", "operator", "decltype"}
DEFINITION = re.compile(r"^(?!\s)(?!//)(?!#)(?!\})(?P<head>[^;(]*?)(?P<name>[A-Za-z_][\w:~]*)\s*\(")
GLOBAL = re.compile(r"^(?!\s)(?!//)(?!#)(?!static\b)(?!extern\b)(?!using\b)[\w:<>,\s\*&]*?\b(?P<name>g_\w+)\b\s*(\[[^\]]*\])?\s*(=[^;]*)?(\{[^;]*)?;")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def definitions(path):
    """Names of the functions and g_ globals a .cpp file defines at file or namespace level."""
    names = set()
    with open(path, encoding="utf-8") as f:
        lines = strip_comments(f.read()).split("\n")
    depth = 0
    anonymous_at = None  # brace depth inside an anonymous namespace
    for i, line in enumerate(lines):
        before = depth
        depth += line.count("{") - line.count("}")
        # Helpers in an anonymous namespace serve the file's own stand-ins.
        if anonymous_at is None and line.startswith("namespace {"):
            anonymous_at = before
            continue
        if anonymous_at is not None:
            if depth <= anonymous_at:
                anonymous_at = None
            continue
        line = re.sub(r"__attribute__\(\(\w+\)\)\s*", "", line)
        m = DEFINITION.match(line)
        if m:
            head = m.group("head").strip()
            name = m.group("name")
            if name.split("::")[-1] in KEYWORDS or head.startswith(("extern", "using", "typedef")):
                continue
            # A declaration ends with ';' before any '{' on this or the following lines.
            rest = "\n".join(lines[i:i + 6])
            brace, semi = rest.find("{"), rest.find(";")
            if brace < 0 or (0 <= semi < brace):
                continue
            if head == "" and "::" not in name and not name.startswith("~"):
                continue  # a macro call or a constructor-like line without a return type
            names.add(name)
            continue
        g = GLOBAL.match(line)
        if g:
            names.add(g.group("name"))
    return names


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    listing = os.path.join(root, "src", "stand_ins.txt")
    entries = []  # (name, kind, file, replacement)
    with open(listing, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.split("#", 1)[0].strip()
            if not line:
                continue
            parts = line.split(None, 3)
            if len(parts) < 4 or parts[1] not in ("function", "global", "member"):
                sys.exit(f"stand_ins.txt:{number}: expected NAME function|global|member FILE REPLACED-BY")
            entries.append(tuple(parts))

    failures = []
    stand_in_files = {e[2] for e in entries if e[1] != "member"}
    default_files = {e[2] for e in entries if e[1] == "member"}
    for rel in sorted(stand_in_files):
        if not os.path.exists(os.path.join(root, rel)):
            failures.append(f"{rel}: listed as a stand-in file but missing (remove its lines)")
    listed = {}
    for name, kind, rel, replacement in entries:
        listed.setdefault(rel, set()).add(name)

    # Completeness: what the stand-in files define is listed.
    for rel in sorted(stand_in_files):
        path = os.path.join(root, rel)
        if not os.path.exists(path):
            continue
        for name in sorted(definitions(path)):
            short = name.split("::")[-1]
            if name not in listed[rel] and short not in {n.split("::")[-1] for n in listed[rel]}:
                failures.append(f"{rel}: defines {name}, which src/stand_ins.txt does not list")

    # Every listed function or global is still defined where the list says.
    defined_here = {rel: {n.split("::")[-1] for n in definitions(os.path.join(root, rel))}
                    for rel in stand_in_files if os.path.exists(os.path.join(root, rel))}
    for name, kind, rel, replacement in entries:
        if kind != "member" and rel in defined_here and name.split("::")[-1] not in defined_here[rel]:
            failures.append(f"{name}: listed, but {rel} no longer defines it (remove its line)")

    # Nothing listed outlives its module.
    sources = []
    for folder, _, files in os.walk(os.path.join(root, "src")):
        for file in files:
            if file.endswith(".cpp"):
                sources.append(os.path.relpath(os.path.join(folder, file), root))
    defined_in = {}
    installed_in = {}
    tables = {e[0].split(".")[0] for e in entries if e[1] == "member"}
    for rel in sources:
        if rel in stand_in_files:
            continue
        path = os.path.join(root, rel)
        for name in definitions(path):
            defined_in.setdefault(name.split("::")[-1], []).append((name, rel))
        with open(path, encoding="utf-8") as f:
            text = strip_comments(f.read())
        if rel in default_files:
            continue
        for table in tables:
            if table not in text:
                continue
            # The table by its name or through a reference to it ("VariableGameHost& g = g_...;").
            names = [table] + re.findall(r"&\s*(\w+)\s*=\s*" + re.escape(table) + r"\s*;", text)
            if re.search(re.escape(table) + r"\s*=\s*[{\w]", text):
                installed_in.setdefault(table, []).append(rel)
            for name in names:
                for member in re.findall(r"\b" + re.escape(name) + r"\.(\w+)\s*=[^=]", text):
                    installed_in.setdefault(table + "." + member, []).append(rel)
    for name, kind, rel, replacement in entries:
        if kind == "member":
            table = name.split(".")[0]
            for where in installed_in.get(name, []) + installed_in.get(table, []):
                if where != rel:
                    failures.append(f"{name}: installed in {where}; delete its stand-in entry "
                                    f"(default in {rel})")
            continue
        short = name.split("::")[-1]
        for full, where in defined_in.get(short, []):
            if "::" in name and full != name and full.split("::")[0] != name.split("::")[0]:
                continue
            failures.append(f"{name}: defined in {where}; install it and delete its stand-in in {rel}")

    if failures:
        print("\n".join(failures))
        return 1
    print(f"{len(entries)} stand-ins listed, none outlives its module")
    return 0


if __name__ == "__main__":
    sys.exit(main())
