#!/usr/bin/env python3
"""Each folder of src/ includes only what its "May include" line allows, and the line allows only
folders whose libraries the folder's library links.

usage: folder_includes.py <project root>

A folder is a directory of src/ with a CMakeLists.txt (or, for a folder of headers only, a
README.md) whose opening comment has a "May include:" sentence; its files are its own and those of
its subdirectories that are not folders themselves (src/debug/server is a folder of its own,
src/gfx/gl belongs to src/gfx). The sentence names folders by their path under src/, separated by
commas and "and", each with an optional remark in parentheses; besides names it may say
- "everything": every folder; "everything but a/ and b/": every folder but those;
- "everything below <what> (a, b, ...)": the folders listed in the parentheses;
- "what src/<folder> may include": that folder's own list;
- "nothing of this project outside <itself>/": no folder.
A following sentence "Never a/ or b/." names folders it must not include; naming one in both is an
error of the line. A folder may always include its own files.

Every #include "<folder>/..." of a folder's files must name a folder its line allows; each one that
does not is printed as file:line, the folder included and the line it breaks.

A line may allow only folders whose library the folder's library links, directly or through the
libraries it links (a header of a library below may name types of the libraries below that one, so
the rule follows the links down; requiring a direct link for every folder included would ask for
links that take no symbol). The links are read from the folders' CMakeLists.txt:
tarvex_subsystem(<name> DEPS ...) makes the folder's library tarvex_<name>, target_sources(tarvex_x
...) builds the folder into tarvex_x, and target_link_libraries(tarvex_x ...) adds links. A folder of
headers only has no library: its headers may be included by any folder, and its line is not held
to links. Each folder the line allows beyond its library's links is printed with the line.
"""
import os
import re
import sys

SOURCE = (".h", ".hpp", ".cpp", ".cc", ".inc", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class LineError(Exception):
    pass


def comment_text(path):
    """The opening comment of a CMakeLists.txt (or the text of a README.md) as (text, lines): one
    string and, for each of its characters, the line of the file it came from."""
    text, lines = "", []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            if path.endswith(".txt"):
                stripped = raw.strip()
                if not stripped.startswith("#"):
                    if text:
                        break
                    continue
                raw = stripped[1:].strip()
            else:
                raw = raw.strip()
            piece = raw + " "
            text += piece
            lines += [number] * len(piece)
    return text, lines


def sentence_at(text, start):
    """The end of the sentence starting at `start`: the first '.' outside parentheses that ends
    the text or is followed by a space."""
    depth = 0
    for i in range(start, len(text)):
        c = text[i]
        if c == "(":
            depth += 1
        elif c == ")":
            depth = max(0, depth - 1)
        elif c == "." and depth == 0 and (i + 1 == len(text) or text[i + 1].isspace()):
            return i
    return len(text)


def split_terms(body):
    """The terms of a list, split at commas and at the words "and" and "or" outside parentheses."""
    terms, depth, current = [], 0, ""
    for word in re.findall(r"[(),]|[^\s(),]+|\s+", body):
        if word == "(":
            depth += 1
        elif word == ")":
            depth -= 1
        if depth == 0 and word in (",", "and", "or"):
            terms.append(current)
            current = ""
        else:
            current += word
    terms.append(current)
    return [t.strip() for t in terms if t.strip()]


FOLDER_NAME = re.compile(r"^([a-z][a-z0-9_]*(?:/[a-z][a-z0-9_]*)*)/?$")


def folder_names(text, folders, what):
    names = set()
    for term in split_terms(text):
        term = re.sub(r"\s*\([^()]*\)", "", term).strip()
        m = FOLDER_NAME.match(term)
        if not m or m.group(1) not in folders:
            raise LineError(f"{what}: \"{term}\" is not a folder of src/")
        names.add(m.group(1))
    return names


class Lines:
    def __init__(self, root):
        self.root = root
        self.folders = find_folders(root)
        self.lines = {}  # folder -> (file, line number, sentence text, never text)
        self.errors = []
        for folder, path in self.folders.items():
            if path is None:
                continue
            text, numbers = comment_text(path)
            at = text.find("May include:")
            if at < 0:
                continue
            start = at + len("May include:")
            end = sentence_at(text, start)
            sentence = text[at:end + 1].strip()
            never = ""
            rest = text[end + 1:].lstrip()
            if rest.startswith("Never "):
                never = rest[:sentence_at(rest, 0) + 1]
            self.lines[folder] = (os.path.relpath(path, root), numbers[at], sentence, never)
        self.allowed_sets = {}

    def allowed(self, folder, seen=()):
        if folder in self.allowed_sets:
            return self.allowed_sets[folder]
        if folder not in self.lines:
            raise LineError(f"src/{folder}: no \"May include:\" line in its CMakeLists.txt")
        if folder in seen:
            raise LineError(f"src/{folder}: its \"May include\" line refers back to itself")
        rel, number, sentence, never = self.lines[folder]
        where = f"{rel}:{number}"
        body = sentence[len("May include:"):].rstrip(".").strip()
        allowed = set()
        # "everything but a/ and b/": the whole rest of the line is the list left out.
        terms = [] if body.startswith("everything but ") else split_terms(body)
        if not terms:
            allowed |= set(self.folders) - folder_names(body[len("everything but "):], self.folders, where)
        for term in terms:
            plain = re.sub(r"\s*\([^()]*\)", "", term).strip()
            if plain == "everything":
                allowed |= set(self.folders)
            elif plain.startswith("everything but "):
                allowed |= set(self.folders) - folder_names(plain[len("everything but "):], self.folders, where)
            elif re.fullmatch(r"nothing of this project outside " + re.escape(folder) + "/?", plain):
                pass
            elif re.fullmatch(r"what src/[\w/]+? may include", plain):
                other = re.fullmatch(r"what src/([\w/]+?)/? may include", plain).group(1)
                if other not in self.folders:
                    raise LineError(f"{where}: \"{plain}\": src/{other} is not a folder")
                allowed |= self.allowed(other, seen + (folder,))
            elif re.fullmatch(r"everything below [\w/ ]+\(.*\)", term.strip()):
                listed = term[term.index("(") + 1:term.rindex(")")]
                allowed |= folder_names(listed, self.folders, where)
            else:
                m = FOLDER_NAME.match(plain)
                if not m or m.group(1) not in self.folders:
                    raise LineError(f"{where}: cannot read \"{term.strip()}\" in \"{sentence}\"")
                allowed.add(m.group(1))
        if never:
            forbidden = folder_names(never[len("Never "):].rstrip("."), self.folders, where)
            both = sorted(forbidden & allowed)
            if both:
                raise LineError(f"{where}: \"{sentence} {never}\" both allows and forbids "
                                + ", ".join(f + "/" for f in both))
        allowed.discard(folder)
        self.allowed_sets[folder] = allowed
        return allowed


def find_folders(root):
    """Folder (path under src/) -> the file holding its line."""
    folders = {}
    src = os.path.join(root, "src")
    for path, dirs, files in os.walk(src):
        dirs.sort()
        rel = os.path.relpath(path, src).replace(os.sep, "/")
        if rel == ".":
            continue
        if "CMakeLists.txt" in files:
            folders[rel] = os.path.join(path, "CMakeLists.txt")
        elif "/" not in rel and "README.md" in files:
            folders[rel] = os.path.join(path, "README.md")
        elif "/" not in rel:
            folders[rel] = None
    return folders


def read_links(root, folders):
    """(folder -> its library, library -> the libraries it links directly), from the folders'
    CMakeLists.txt."""
    library_of, links = {}, {}
    for folder, path in folders.items():
        if path is None or not path.endswith("CMakeLists.txt"):
            continue
        with open(path, encoding="utf-8") as f:
            text = "\n".join(line.split("#", 1)[0] for line in f)
        for m in re.finditer(r"\btarvex_subsystem\(\s*(\w+)([^)]*)\)", text):
            library = "tarvex_" + m.group(1)
            library_of[folder] = library
            words = m.group(2).split()
            deps = words[words.index("DEPS") + 1:] if "DEPS" in words else []
            if "EXCLUDE" in deps:
                deps = deps[:deps.index("EXCLUDE")]
            links.setdefault(library, set()).update(d for d in deps if d.startswith("tarvex_"))
        for m in re.finditer(r"\btarget_sources\(\s*(tarvex_\w+)", text):
            library_of[folder] = m.group(1)
        for m in re.finditer(r"\btarget_link_libraries\(\s*(tarvex_\w+)([^)]*)\)", text):
            links.setdefault(m.group(1), set()).update(d for d in m.group(2).split() if d.startswith("tarvex_"))
    return library_of, links


def reached(links, library):
    """The library and every library it links, directly or through others."""
    seen, todo = {library}, [library]
    while todo:
        for dep in links.get(todo.pop(), ()):
            if dep not in seen:
                seen.add(dep)
                todo.append(dep)
    return seen


def owner(rel, folders):
    """The folder a file (path under src/) belongs to: its longest folder prefix."""
    parts = rel.split("/")[:-1]
    while parts:
        candidate = "/".join(parts)
        if candidate in folders:
            return candidate
        parts.pop()
    return None


def check(root):
    lines = Lines(root)
    failures = []
    for folder, path in sorted(lines.folders.items()):
        if path is None:
            failures.append(f"src/{folder}: no CMakeLists.txt or README.md with a \"May include:\" line")
        elif folder not in lines.lines:
            failures.append(f"{os.path.relpath(path, root)}: no \"May include:\" line")
    failures += lines.errors
    allowed = {}
    for folder in sorted(lines.lines):
        try:
            allowed[folder] = lines.allowed(folder)
        except LineError as e:
            failures.append(str(e))
    library_of, links = read_links(root, lines.folders)
    for folder in sorted(allowed):
        library = library_of.get(folder)
        if library is None:
            continue
        reach = reached(links, library)
        wider = sorted(f for f in allowed[folder] if f in library_of and library_of[f] not in reach)
        if wider:
            rel, number, sentence, never = lines.lines[folder]
            failures.append(f"{rel}:{number}: \"{sentence}\" allows "
                            + ", ".join(f"{f}/ ({library_of[f]})" for f in wider)
                            + f", which {library} does not link")
    src = os.path.join(root, "src")
    for path, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE):
                continue
            full = os.path.join(path, name)
            rel = os.path.relpath(full, src).replace(os.sep, "/")
            folder = owner(rel, lines.folders)
            if folder not in allowed:
                continue
            with open(full, encoding="utf-8", errors="replace") as f:
                for number, text in enumerate(f, 1):
                    m = INCLUDE.match(text)
                    if not m:
                        continue
                    target = m.group(1)
                    if "/" not in target or os.path.exists(os.path.join(path, target)):
                        continue  # beside the file
                    included = owner(target, lines.folders)
                    if included is None or included == folder or included in allowed[folder]:
                        continue
                    line_file, line_number, sentence, never = lines.lines[folder]
                    failures.append(f"src/{rel}:{number}: includes {included}/ ({target}), which breaks "
                                    f"{line_file}:{line_number}: \"{(sentence + ' ' + never).strip()}\"")
    return failures


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    failures = check(root)
    for failure in failures:
        print(failure)
    if failures:
        print(f"{len(failures)} include(s) or line(s) break the folders' \"May include\" lines")
        return 1
    print("every include is one its folder's \"May include\" line allows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
