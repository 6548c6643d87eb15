#!/usr/bin/env python3
"""Builtin functions live in src/builtins/.

usage: builtin_home.py <project root>

Fails on either of these in a file of src/ outside src/builtins/ (and outside the short lists of
exceptions below):
- a registration in the builtin function table: a call of RegisterBuiltin, ReplaceBuiltin,
  RegisterRows or VM_RegisterInlineBuiltin (which binds a table handler to an inline kernel);
- a builtin handler: a function (or lambda) declared or defined with the handler's parameters
  (RValue&, CInstance*, CInstance*, int, RValue*), whatever the names and spacing, or through a
  macro that expands to them, such as BUILTIN(name). Each such macro's #define is reported too.
Each finding is printed as file:line with what was found.
"""
import os
import re
import sys

# The machine's own: the table and its registration (Code_Function), the inline kernels that run
# table handlers (VM_BuiltinKernels), and the VM's runtime builtins, which register the runtime's
# "@@...@@" table in order and fill its entries that need frames, scripts or instances.
REGISTERS = {
    "src/vm/Code_Function.h",
    "src/vm/Code_Function.cpp",
    "src/vm/VM_BuiltinKernels.h",
    "src/vm/VM_BuiltinKernels.cpp",
    "src/vm/VM_RuntimeBuiltins.cpp",
}
# Handlers below the builtins, by file, folder (ending in /) or file:function: the VM's runtime
# builtins and the try hooks among them; the script object runtime, whose methods share the
# handler's parameters but are installed on objects (JS_AddMethod, JS_CreateFunctionObject), never
# in the table (its internal builtins reach the table only through vm/VM_RuntimeBuiltins.cpp); and
# the methods of that runtime's objects kept beside what they need (Function.prototype.toString
# with the scripts, JSON.parse and JSON.stringify with json-c); and the methods the engine puts
# on effect hosts and effect structs (a filter host's "layer_end" and the rest, "@@Dispose@@", the
# parameter object's "toString"), installed as function properties, never in the table.
HANDLERS = {
    "src/gfx/Effects_Instance.cpp",
    "src/vm/VM_RuntimeBuiltins.h",
    "src/vm/VM_RuntimeBuiltins.cpp",
    "src/vm/VM_Frames.h:F_TryHook",
    "src/vm/VM_Frames.h:F_TryUnhook",
    "src/vm/VM_Frames.cpp:F_TryHook",
    "src/vm/VM_Frames.cpp:F_TryUnhook",
    "src/runtime/",
    "src/vm/Script_Main.cpp:FunctionToString",
    "src/ds/Json_Convert.h:JS_JSON_Parse",
    "src/ds/Json_Convert.h:JS_JSON_Stringify",
    "src/ds/Json_Runtime.cpp:JS_JSON_Parse",
    "src/ds/Json_Runtime.cpp:JS_JSON_Stringify",
}
HOME = "src/builtins/"

REGISTRATION = re.compile(r"\b(RegisterBuiltin|ReplaceBuiltin|RegisterRows|VM_RegisterInlineBuiltin)\s*\(")
# The handler's parameters, each with or without a name.
PARAMETERS = re.compile(
    r"RValue\s*&\s*(?:\w+\s*)?,\s*CInstance\s*\*\s*(?:\w+\s*)?,\s*CInstance\s*\*\s*(?:\w+\s*)?,"
    r"\s*(?:int|(?:std::)?int32_t)\b\s*(?:\w+\s*)?,\s*RValue\s*\*\s*(?:\w+\s*)?(?=\)|$)")
DEFINE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+(\w+)", re.M)
NOT_NAMES = {"void", "return", "sizeof", "decltype", "if", "while", "for", "switch"}


def blank(match):
    """A comment or literal as spaces, its line breaks kept (so line numbers stay)."""
    return re.sub(r"[^\n]", " ", match.group(0))


def clean(text):
    """The text without comments, string and character literals, or attributes."""
    text = re.sub(r'\bR"([^()\\\s]{0,16})\(.*?\)\1"|//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
                  blank, text, flags=re.S)
    return re.sub(r"\[\[.*?\]\]", blank, text, flags=re.S)


def defines(text):
    """(name, body, start, end) of each #define, continuation lines joined."""
    found = []
    for m in DEFINE.finditer(text):
        end = m.end()
        while True:
            line_end = text.find("\n", end)
            if line_end < 0:
                line_end = len(text)
            if text[line_end - 1:line_end] == "\\" and line_end < len(text):
                end = line_end + 1
                continue
            end = line_end
            break
        found.append((m.group(1), text[m.end():end].replace("\\\n", "  "), m.start(), end))
    return found


def handler_name(text, at):
    """The name of the function whose parameters were found at `at` ("" for a lambda), or None
    when they belong to no function (a function pointer type such as void (*)(...))."""
    i = at - 1
    while i >= 0 and text[i].isspace():
        i -= 1
    if i < 0 or text[i] != "(":
        return None
    i -= 1
    while i >= 0 and text[i].isspace():
        i -= 1
    if i >= 0 and text[i] == "]":
        return ""
    end = i + 1
    while i >= 0 and (text[i].isalnum() or text[i] == "_"):
        i -= 1
    name = text[i + 1:end]
    return name if name and not name[0].isdigit() and name not in NOT_NAMES else None


def line_of(text, at):
    return text.count("\n", 0, at) + 1


def sources(root):
    for folder, dirs, files in os.walk(os.path.join(root, "src")):
        dirs.sort()
        for name in sorted(files):
            if name.endswith((".h", ".hpp", ".cpp", ".cc", ".inc", ".inl")):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, root).replace(os.sep, "/"), path


def excepted(rel, listed, name=None):
    return rel.startswith(HOME) or any(rel == e or (e.endswith("/") and rel.startswith(e)) or e == f"{rel}:{name}"
                                       for e in listed)


def check(root):
    texts = {}
    for rel, path in sources(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            texts[rel] = clean(f.read())

    # Macros that spell the handler: their body holds its parameters or uses such a macro.
    handler_macros = {}  # name -> (file, line)
    bodies = {rel: defines(text) for rel, text in texts.items()}
    changed = True
    while changed:
        changed = False
        for rel, found in bodies.items():
            for name, body, start, _ in found:
                if name in handler_macros:
                    continue
                spelled = any(handler_name(body, m.start()) is not None
                              or not body[:m.start()].rstrip().endswith("(")
                              for m in PARAMETERS.finditer(body))
                if spelled or any(re.search(r"\b" + re.escape(m) + r"\b", body) for m in handler_macros):
                    handler_macros[name] = (rel, line_of(texts[rel], start))
                    changed = True
    macro_use = re.compile(r"\b(" + "|".join(map(re.escape, sorted(handler_macros))) + r")\b") \
        if handler_macros else None

    failures = []
    for rel, text in texts.items():
        if rel.startswith(HOME):
            continue
        if not excepted(rel, REGISTERS):
            for m in REGISTRATION.finditer(text):
                failures.append(f"{rel}:{line_of(text, m.start())}: registers a builtin ({m.group(1)}) "
                                f"outside src/builtins/")
        if excepted(rel, HANDLERS):
            continue
        spans = [(start, end) for _, _, start, end in bodies[rel]]
        for name, _, start, _ in bodies[rel]:
            if name in handler_macros:
                failures.append(f"{rel}:{line_of(text, start)}: defines {name}, a macro that spells a builtin "
                                f"handler, outside src/builtins/")
        for m in PARAMETERS.finditer(text):
            if any(s <= m.start() < e for s, e in spans):
                continue
            name = handler_name(text, m.start())
            if name is None or excepted(rel, HANDLERS, name):
                continue
            what = f"builtin handler {name}" if name else "builtin handler (a lambda)"
            failures.append(f"{rel}:{line_of(text, m.start())}: a {what} outside src/builtins/")
        if macro_use:
            for m in macro_use.finditer(text):
                if any(s <= m.start() < e for s, e in spans):
                    continue
                where, line = handler_macros[m.group(1)]
                failures.append(f"{rel}:{line_of(text, m.start())}: a builtin handler through {m.group(1)} "
                                f"({where}:{line}) outside src/builtins/")
    failures += unlisted_families(root, texts)
    failures.sort(key=lambda f: (f.split(":")[0], int(f.split(":")[1])))
    return failures


# The README's list of where a builtin lives names every family file of src/builtins/ (a file that
# registers rows or builtin variables), so that a builtin is found from the README in two steps.
FAMILY_REGISTRATION = re.compile(r"\b(RegisterRows|RegisterBuiltin|Variables_RegisterFamily)\s*\(")


def unlisted_families(root, texts):
    readme = os.path.join(root, "README.md")
    if not os.path.exists(readme):
        return []
    with open(readme, encoding="utf-8") as f:
        listed = f.read()
    failures = []
    for rel, text in texts.items():
        name = rel[len(HOME):]
        if not rel.startswith(HOME) or "/" in name or not name.endswith(".cpp"):
            continue
        m = FAMILY_REGISTRATION.search(text)
        if m and name != "Builtins_Install.cpp" and not re.search(r"\b" + re.escape(name) + r"\b", listed):
            failures.append(f"{rel}:{line_of(text, m.start())}: a builtin family file the README's list of "
                            f"where a builtin lives does not name")
    return failures


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    failures = check(root)
    for failure in failures:
        print(failure)
    if failures:
        print(f"{len(failures)} builtin registration(s) or handler(s) outside src/builtins/")
        return 1
    print("every builtin registration and handler is in src/builtins/ (or on the short list of exceptions)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
