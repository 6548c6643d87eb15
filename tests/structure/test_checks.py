#!/usr/bin/env python3
"""The structure checks on small trees: each passes on a clean one and fails, saying where and
why, on one with a builtin outside src/builtins/, an include that breaks a folder's line, a line
wider than its folder's library links, a builtin handler that ctags does not tag, a library that
links another without using it, uses one it does not link, or links in a cycle, or a library
whose state reset is missing, not called by the process reset or called out of the link graph's
order."""
import os
import shutil
import subprocess
import sys
import tempfile
import textwrap
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import builtin_home  # noqa: E402
import folder_includes  # noqa: E402
import library_graph  # noqa: E402
import library_layout  # noqa: E402
import library_resets  # noqa: E402


def write_tree(root, files):
    """Writes each file (dedented); a file given as None is left out."""
    for rel, text in files.items():
        if text is None:
            continue
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(textwrap.dedent(text).lstrip("\n"))


def run(script, root):
    done = subprocess.run([sys.executable, os.path.join(HERE, script), root], capture_output=True, text=True)
    return done.returncode, done.stdout


HANDLER = "RValue& result, CInstance* self, CInstance* other, int argc, RValue* args"

# A tree whose builtins are all at home, with what below them rightly shares the handler's form.
CLEAN_BUILTINS = {
    "src/builtins/BuiltinFamily.h": f"""
        #pragma once
        #define BUILTIN(name) \\
            void name([[maybe_unused]] RValue& result, [[maybe_unused]] CInstance* self, \\
                      [[maybe_unused]] CInstance* other, [[maybe_unused]] int argc, [[maybe_unused]] RValue* args)
        inline void RegisterRows(const BuiltinRow* rows, size_t n) {{
            for (size_t i = 0; i < n; ++i) RegisterBuiltin(rows[i].name, rows[i].handler, rows[i].count, 0);
        }}
        """,
    "src/builtins/Function_Map.cpp": """
        #include "builtins/BuiltinFamily.h"
        namespace {
        BUILTIN(F_MapSize) { result.val = 0; }
        const BuiltinRow kRows[] = {{"map_size", F_MapSize, 1}};
        }
        void Builtins_RegisterMap() { RegisterRows(kRows); }
        """,
    "src/runtime/Object.h": f"""
        using BuiltinHandler = void (*)({HANDLER});
        """,
    "src/runtime/JS_Math.cpp": f"""
        void JS_Math_Abs({HANDLER}) {{}}
        void JS_Install() {{ JS_AddMethod(math, "abs", JS_Math_Abs, 1, 0); }}
        """,
    "src/vm/Code_Function.cpp": """
        // RegisterBuiltin(name, handler, count, flag) appends a record.
        void RegisterBuiltin(const char* name, BuiltinHandler handler, int32_t argumentCount, int32_t) {}
        void ReplaceBuiltin(const char* name, BuiltinHandler handler) {}
        """,
    "src/vm/VM_RuntimeBuiltins.cpp": f"""
        void F_ScriptRef({HANDLER}) {{}}
        void VM_RegisterRuntimeBuiltins() {{ RegisterBuiltin("@@script_ref@@", F_ScriptRef, 1, 0); }}
        """,
    "src/services/ExternalCalls.cpp": f"""
        using NativeFunction = void (*)({HANDLER});
        struct Hooks {{ void (*call)(int32_t id, {HANDLER}); }};
        const char* kText = "void f({HANDLER})";
        void Call(NativeFunction f, {HANDLER}) {{ f(result, self, other, argc, args); }}
        """,
}


class BuiltinHomeTest(unittest.TestCase):
    def check(self, extra):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**CLEAN_BUILTINS, **extra})
            return builtin_home.check(root)

    def test_a_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN_BUILTINS)
            code, out = run("builtin_home.py", root)
        self.assertEqual(code, 0, out)

    def test_builtins_outside_their_home_fail_where_they_are(self):
        cases = [
            ("registration", {"src/room/Room_Layers.cpp": """
                void Register() {
                    RegisterBuiltin("layer_get_id", F_LayerGetId, 1, 0);
                }
                """}, ["src/room/Room_Layers.cpp:2: registers a builtin (RegisterBuiltin) outside src/builtins/"]),
            ("replacement and inline kernel", {"src/ds/DS_Grid.cpp": """
                void Bind() { ReplaceBuiltin("ds_grid_get", F_Get); }
                void Kernels() { VM_RegisterInlineBuiltin(vmbuiltin::kDsGridGet, F_Get, Run); }
                """}, ["src/ds/DS_Grid.cpp:1: registers a builtin (ReplaceBuiltin) outside src/builtins/",
                       "src/ds/DS_Grid.cpp:2: registers a builtin (VM_RegisterInlineBuiltin) outside src/builtins/"]),
            ("the runtime registers nothing", {"src/runtime/JS_Global.cpp": """
                void Install() { RegisterBuiltin("typeof", F_Typeof, 1, 0); }
                """}, ["src/runtime/JS_Global.cpp:1: registers a builtin (RegisterBuiltin) outside src/builtins/"]),
            ("handler in any spelling", {"src/audio/Audio_Play.cpp": """
                static void F_Play(RValue &r, CInstance *s,
                                   CInstance *o, int32_t n, RValue *a) {}
                void F_Stop(RValue&, CInstance*, CInstance*, int, RValue*);
                void F_Pause([[maybe_unused]] RValue& result, CInstance* /*self*/, CInstance* other, int argc,
                             RValue* args) {}
                auto kResume = [](RValue& r, CInstance* s, CInstance* o, int n, RValue* a) {};
                """}, ["src/audio/Audio_Play.cpp:1: a builtin handler F_Play outside src/builtins/",
                       "src/audio/Audio_Play.cpp:3: a builtin handler F_Stop outside src/builtins/",
                       "src/audio/Audio_Play.cpp:4: a builtin handler F_Pause outside src/builtins/",
                       "src/audio/Audio_Play.cpp:6: a builtin handler (a lambda) outside src/builtins/"]),
            ("after a raw string", {"src/gfx/Shader.cpp": """
                const char* kSource = R"glsl(/* "not a comment" )glsl";
                void F_ShaderSet(RValue& r, CInstance* s, CInstance* o, std::int32_t n, RValue* a) {}
                """}, ["src/gfx/Shader.cpp:2: a builtin handler F_ShaderSet outside src/builtins/"]),
            ("the family macro below the builtins", {"src/gfx/Camera.cpp": """
                #include "builtins/BuiltinFamily.h"
                BUILTIN(F_CameraCreate) {}
                """}, ["src/gfx/Camera.cpp:2: a builtin handler through BUILTIN (src/builtins/BuiltinFamily.h:2) "
                       "outside src/builtins/"]),
            ("a local macro, and one built on it", {"src/room/Room_LayerArgs.h": f"""
                #define LAYER_FN(name) \\
                    void name({HANDLER})
                #define LAYER_GETTER(name) LAYER_FN(name)
                LAYER_GETTER(F_LayerX) {{}}
                """}, ["src/room/Room_LayerArgs.h:1: defines LAYER_FN, a macro that spells a builtin handler, "
                       "outside src/builtins/",
                       "src/room/Room_LayerArgs.h:3: defines LAYER_GETTER, a macro that spells a builtin handler, "
                       "outside src/builtins/",
                       "src/room/Room_LayerArgs.h:4: a builtin handler through LAYER_GETTER "
                       "(src/room/Room_LayerArgs.h:3) outside src/builtins/"]),
            ("a macro of the parameters alone", {"src/game/Handlers.cpp": f"""
                #define HANDLER_ARGS {HANDLER}
                void F_GameEnd(HANDLER_ARGS) {{}}
                """}, ["src/game/Handlers.cpp:1: defines HANDLER_ARGS, a macro that spells a builtin handler, "
                       "outside src/builtins/",
                       "src/game/Handlers.cpp:2: a builtin handler through HANDLER_ARGS (src/game/Handlers.cpp:1) "
                       "outside src/builtins/"]),
            ("an excepted name does not excuse its file", {"src/vm/Script_Main.cpp": f"""
                void FunctionToString({HANDLER}) {{}}
                void F_ScriptGetName({HANDLER}) {{}}
                """}, ["src/vm/Script_Main.cpp:2: a builtin handler F_ScriptGetName outside src/builtins/"]),
        ]
        for title, files, expected in cases:
            with self.subTest(title):
                self.assertEqual(self.check(files), expected)

    def test_a_family_file_the_readme_does_not_name_fails(self):
        family = {"src/builtins/Function_Widget.cpp": """
            const BuiltinRow kRows[] = {{"widget_count", F_WidgetCount, 0}};
            void Builtins_RegisterWidget() { RegisterRows(kRows); }
            """}
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**CLEAN_BUILTINS, **family, "README.md": "    map_*   Function_Map.cpp\n    widget_*   Function_Gadget.cpp\n"})
            self.assertEqual(builtin_home.check(root),
                             ["src/builtins/Function_Widget.cpp:2: a builtin family file the README's list of "
                              "where a builtin lives does not name"])
            write_tree(root, {"README.md": "    map_*   Function_Map.cpp\n    widget_*   Function_Widget.cpp\n"})
            self.assertEqual(builtin_home.check(root), [])

    def test_the_script_fails_and_prints_each(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**CLEAN_BUILTINS, "src/ds/DS_Map.cpp": f"void F_MapFind({HANDLER}) {{}}\n"})
            code, out = run("builtin_home.py", root)
        self.assertEqual(code, 1)
        self.assertIn("src/ds/DS_Map.cpp:1: a builtin handler F_MapFind outside src/builtins/", out.splitlines())


def cmake(line, library="x", deps=""):
    return f"# A folder.\n# May include: {line}\ntarvex_subsystem({library}{' DEPS ' + deps if deps else ''})\n"


# A tree of folders, each with its line in one of the forms the check reads, lines within their
# libraries' links, and includes that keep to the lines. Links: platform <- debug <- vm <- gfx <-
# world (with room) <- game <- builtins <- the debugger server; sequence is a folder of headers.
CLEAN_FOLDERS = {
    "src/platform/CMakeLists.txt": cmake("nothing of this project outside platform/.", "platform"),
    "src/platform/Memory.h": '#include <cstddef>\n#include "platform/Thread.h"\n',
    "src/platform/Thread.h": "",
    "src/debug/CMakeLists.txt": cmake("platform.", "debug", "tarvex_platform EXCLUDE server"),
    "src/debug/Debug.h": '#include "platform/Memory.h"\n',
    "src/debug/server/CMakeLists.txt": cmake("everything (only the program is above it).", "debugger",
                                             "tarvex_builtins"),
    "src/debug/server/Server.cpp": '#include "debug/Debug.h"\n#include "builtins/Install.h"\n',
    "src/vm/CMakeLists.txt": ("# The machine.\n# May include: platform, debug (the profiler's\n# scopes). More text.\n"
                              "tarvex_subsystem(vm DEPS\n  tarvex_debug  # the profiler\n  ZLIB::ZLIB)\n"),
    "src/vm/Exec.cpp": '#include "vm/Exec.h"\n#include "debug/Debug.h"\n#include "Local.h"\n',
    "src/vm/Exec.h": "",
    "src/gfx/CMakeLists.txt": cmake("platform, vm.", "gfx") + "target_link_libraries(tarvex_gfx PUBLIC tarvex_vm)\n",
    "src/gfx/gl/GL_Draw.cpp": '#include "gl/GL_Draw.h"\n#include "vm/Exec.h"\n',
    "src/gfx/gl/GL_Draw.h": "",
    "src/sequence/README.md": "# src/sequence\n\nInterfaces. May include: everything below the world (platform, vm).\n",
    "src/sequence/Sequence.h": '#include "vm/Exec.h"\n',
    "src/world/CMakeLists.txt": ("# May include: platform, vm, gfx, and sequence. Never game/ (the runner)\n"
                                 "# or builtins/.\ntarvex_subsystem(world DEPS tarvex_gfx)\n"),
    "src/world/Instance.cpp": '#include "sequence/Sequence.h"\n#include "gfx/gl/GL_Draw.h"\n',
    "src/room/CMakeLists.txt": "# May include: what src/world may include, and world/.\ntarget_sources(tarvex_world PRIVATE x)\n",
    "src/room/Room.cpp": '#include "world/Instance.h"\n#include "sequence/Sequence.h"\n',
    "src/game/CMakeLists.txt": cmake("everything below it (world, room, gfx, vm, debug, platform) and sequence.\n"
                                     "# Never builtins/.", "game", "tarvex_world"),
    "src/game/Run.cpp": '#include "room/Room.h"\n#include "debug/Debug.h"\n',
    "src/builtins/CMakeLists.txt": cmake("everything but debug/server (the debugger server, above them).", "builtins",
                                         "tarvex_game"),
    "src/builtins/Install.cpp": '#include "game/Run.h"\n#include "debug/Debug.h"\n',
}


class FolderIncludesTest(unittest.TestCase):
    def check(self, extra):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**CLEAN_FOLDERS, **extra})
            return folder_includes.check(root)

    def test_a_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN_FOLDERS)
            code, out = run("folder_includes.py", root)
        self.assertEqual(code, 0, out)

    def test_each_breaking_include_names_the_line_it_breaks(self):
        game_line = ('src/game/CMakeLists.txt:2: "May include: everything below it (world, room, gfx, vm, debug, '
                     'platform) and sequence. Never builtins/."')
        cases = [
            ("upward into the builtins", {"src/game/Step.cpp": '#include "vm/Exec.h"\n\n#include "builtins/Install.h"\n'},
             ["src/game/Step.cpp:3: includes builtins/ (builtins/Install.h), which breaks " + game_line]),
            ("through another folder's line", {"src/room/Layers.cpp": '#include "game/Run.h"\n'},
             ['src/room/Layers.cpp:1: includes game/ (game/Run.h), which breaks src/room/CMakeLists.txt:1: '
              '"May include: what src/world may include, and world/."']),
            ("a folder's own subfolder with its own line", {"src/debug/Queue.cpp": '#include "debug/server/Server.h"\n'},
             ['src/debug/Queue.cpp:1: includes debug/server/ (debug/server/Server.h), which breaks '
              'src/debug/CMakeLists.txt:2: "May include: platform."']),
            ("everything but", {"src/builtins/Debugger.cpp": '#include "debug/server/Server.h"\n'},
             ['src/builtins/Debugger.cpp:1: includes debug/server/ (debug/server/Server.h), which breaks '
              'src/builtins/CMakeLists.txt:2: "May include: everything but debug/server (the debugger server, '
              'above them)."']),
            ("a subdirectory's file under its folder's line", {"src/gfx/gl/GL_Text.cpp": '#include "world/Instance.h"\n'},
             ['src/gfx/gl/GL_Text.cpp:1: includes world/ (world/Instance.h), which breaks '
              'src/gfx/CMakeLists.txt:2: "May include: platform, vm."']),
            ("a line over several comment lines", {"src/vm/Code.cpp": '  #  include "gfx/gl/GL_Draw.h"\n'},
             ['src/vm/Code.cpp:1: includes gfx/ (gfx/gl/GL_Draw.h), which breaks src/vm/CMakeLists.txt:2: '
              '"May include: platform, debug (the profiler\'s scopes)."']),
            ("a folder of headers", {"src/sequence/Skeleton.h": '#include "world/Instance.h"\n'},
             ['src/sequence/Skeleton.h:1: includes world/ (world/Instance.h), which breaks '
              'src/sequence/README.md:3: "May include: everything below the world (platform, vm)."']),
            ("nothing outside itself", {"src/platform/Files.cpp": '#include "vm/Exec.h"\n'},
             ['src/platform/Files.cpp:1: includes vm/ (vm/Exec.h), which breaks src/platform/CMakeLists.txt:2: '
              '"May include: nothing of this project outside platform/."']),
        ]
        for title, files, expected in cases:
            with self.subTest(title):
                self.assertEqual(self.check(files), expected)

    def test_lines_it_cannot_hold_to(self):
        cases = [
            ("loose prose", {"src/gfx/CMakeLists.txt": cmake("the libraries below it.", "gfx", "tarvex_vm")},
             ['src/gfx/CMakeLists.txt:2: cannot read "the libraries below it" in '
              '"May include: the libraries below it."']),
            ("an unknown folder", {"src/gfx/CMakeLists.txt": cmake("platform, sound.", "gfx", "tarvex_vm")},
             ['src/gfx/CMakeLists.txt:2: cannot read "sound" in "May include: platform, sound."']),
            ("allowed and forbidden at once", {"src/gfx/CMakeLists.txt": cmake("platform, vm. Never vm/.", "gfx", "tarvex_vm")},
             ['src/gfx/CMakeLists.txt:2: "May include: platform, vm. Never vm/." both allows and forbids vm/']),
            ("no line", {"src/gfx/CMakeLists.txt": "# Graphics.\ntarvex_subsystem(gfx DEPS tarvex_vm)\n"},
             ['src/gfx/CMakeLists.txt: no "May include:" line']),
            ("a folder without its file", {"src/audio/Mixer.cpp": '#include "vm/Exec.h"\n'},
             ['src/audio: no CMakeLists.txt or README.md with a "May include:" line']),
        ]
        for title, files, expected in cases:
            with self.subTest(title):
                self.assertEqual(self.check(files), expected)

    def test_the_script_fails_and_prints_each(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**CLEAN_FOLDERS, "src/world/Step.cpp": '#include "game/Run.h"\n'})
            code, out = run("folder_includes.py", root)
        self.assertEqual(code, 1)
        self.assertIn('src/world/Step.cpp:1: includes game/ (game/Run.h), which breaks src/world/CMakeLists.txt:1: '
                      '"May include: platform, vm, gfx, and sequence. Never game/ (the runner) or builtins/."',
                      out.splitlines())

    def test_a_line_wider_than_its_links_fails(self):
        cases = [
            ("a folder the library does not reach", {"src/gfx/CMakeLists.txt": cmake("platform, vm, world.", "gfx",
                                                                                      "tarvex_vm")},
             ['src/gfx/CMakeLists.txt:2: "May include: platform, vm, world." allows world/ (tarvex_world), which '
              'tarvex_gfx does not link']),
            ("several, in one line", {"src/gfx/CMakeLists.txt": cmake("platform, vm, world and game.", "gfx",
                                                                      "tarvex_vm")},
             ['src/gfx/CMakeLists.txt:2: "May include: platform, vm, world and game." allows game/ (tarvex_game), '
              'world/ (tarvex_world), which tarvex_gfx does not link']),
            ("everything, without linking everything", {"src/debug/server/CMakeLists.txt": cmake(
                "everything (only the program is above it).", "debugger", "tarvex_game")},
             ['src/debug/server/CMakeLists.txt:2: "May include: everything (only the program is above it)." allows '
              'builtins/ (tarvex_builtins), which tarvex_debugger does not link']),
            ("another folder's line, wider than this library", {"src/room/CMakeLists.txt": (
                "# May include: what src/world may include, and world/.\ntarget_sources(tarvex_gfx PRIVATE x)\n")},
             ['src/room/CMakeLists.txt:1: "May include: what src/world may include, and world/." allows world/ '
              '(tarvex_world), which tarvex_gfx does not link']),
        ]
        for title, files, expected in cases:
            with self.subTest(title):
                self.assertEqual(self.check(files), expected)


# Three small C libraries: top calls middle, middle calls bottom; "spare" defines a function no one
# calls.
LIBRARY_SOURCES = {
    "bottom": "int bottom(void) { return 1; }\n",
    "middle": "int bottom(void);\nint middle(void) { return bottom() + 1; }\n",
    "top": "int middle(void);\nint top(void) { return middle() + 1; }\n",
    "spare": "int spare(void) { return 0; }\n",
}


class LibraryGraphTest(unittest.TestCase):
    """library_graph.py on archives built here from LIBRARY_SOURCES and a graph file naming them."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.TemporaryDirectory()
        for name, text in LIBRARY_SOURCES.items():
            with open(os.path.join(cls.dir.name, name + ".c"), "w", encoding="utf-8") as f:
                f.write(text)
        subprocess.run(["cc", "-c"] + [name + ".c" for name in LIBRARY_SOURCES], cwd=cls.dir.name, check=True)
        for name in LIBRARY_SOURCES:
            subprocess.run(["ar", "rcs", f"lib{name}.a", name + ".o"], cwd=cls.dir.name, check=True)

    @classmethod
    def tearDownClass(cls):
        cls.dir.cleanup()

    def write_graph(self, links):
        """Writes the graph ({library: [direct links]}) beside the archives."""
        with open(os.path.join(self.dir.name, "library_graph.txt"), "w", encoding="utf-8") as f:
            for lib, deps in links.items():
                f.write(" ".join([lib, os.path.join(self.dir.name, f"lib{lib}.a")] + deps) + "\n")

    def test_a_graph_of_used_links_passes(self):
        self.write_graph({"bottom": [], "middle": ["bottom"], "top": ["middle"], "spare": []})
        code, out = run("library_graph.py", self.dir.name)
        self.assertEqual(code, 0, out)

    def test_each_broken_rule_fails_and_is_named(self):
        cases = [
            ("a link that takes no symbol", {"bottom": [], "spare": [], "middle": ["bottom", "spare"], "top": ["middle"]},
             ["middle links spare directly but uses none of its symbols: drop the link"]),
            ("a link used only through the library below it", {"bottom": [], "spare": [], "middle": ["bottom"],
                                                                "top": ["middle", "bottom"]},
             ["top links bottom directly but uses none of its symbols: drop the link"]),
            ("a symbol from a library not linked", {"bottom": [], "spare": [], "middle": [], "top": ["middle"]},
             ["middle uses 1 symbol(s) of bottom, which it does not link: bottom"]),
            ("a cycle", {"bottom": ["top"], "spare": [], "middle": ["bottom"], "top": ["middle"]},
             ["the library graph has a cycle: bottom -> top -> middle -> bottom",
              "bottom links top directly but uses none of its symbols: drop the link"]),
        ]
        for title, links, expected in cases:
            with self.subTest(title):
                self.write_graph(links)
                self.assertEqual(library_graph.check(self.dir.name)[0], expected)

    def test_the_script_fails_and_prints_each(self):
        self.write_graph({"bottom": [], "spare": [], "middle": ["bottom", "spare"], "top": ["middle"]})
        code, out = run("library_graph.py", self.dir.name)
        self.assertEqual(code, 1)
        self.assertIn("middle links spare directly but uses none of its symbols: drop the link", out.splitlines())


class LibraryLayoutTest(unittest.TestCase):
    """library_layout.py on a graph file and a README of its own (archives are not read)."""

    GRAPH = {"tarvex_base": [], "tarvex_world": ["tarvex_base"], "tarvex_top": ["tarvex_world", "tarvex_base"]}
    TABLE = ["    library  folders                links directly",
             "    base     src/base/              -",
             "    world    src/world/, src/room/  base",
             "    top      src/top/               base, world"]
    OWNS = ["    src/base/       the base", "    src/world/      the world,", "                    over two lines",
            "    src/room/       rooms (in the world library)", "    src/top/        the top", "",
            "Outside the libraries:", "", "    src/main.cpp    entry"]

    def layout(self, graph, table, owns):
        """Writes the tree, the graph (in the order given) and the README with this table and
        list; returns (root, build dir, README path)."""
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        build = os.path.join(root, "build")
        write_tree(root, {"src/room/CMakeLists.txt": "target_sources(tarvex_world PRIVATE x)\n",
                          "README.md": "\n".join(["# x", "", library_layout.LAYOUT_BEGIN, ""] + table
                                                  + ["", library_layout.LAYOUT_END, ""] + owns) + "\n"})
        for folder in ("base", "world", "top"):
            write_tree(root, {f"src/{folder}/CMakeLists.txt": f"tarvex_subsystem({folder})\n"})
        write_tree(build, {"library_graph.txt": "".join(
            f"{lib} {build}/src/{lib[7:]}/lib{lib}.a {' '.join(deps)}\n" for lib, deps in graph.items())})
        return root, build, os.path.join(root, "README.md")

    def test_a_readme_that_follows_the_graph_passes(self):
        # Listed highest first in the graph file: the table still puts each library after its links.
        root, build, readme = self.layout(dict(reversed(list(self.GRAPH.items()))), self.TABLE, self.OWNS)
        self.assertEqual(library_layout.check(root, build, readme), [])
        self.assertEqual(library_layout.table(root, build)[0], self.TABLE)

    def test_a_readme_that_disagrees_fails(self):
        cases = [
            ("a link the graph no longer has", {"tarvex_base": [], "tarvex_world": ["tarvex_base"],
                                                "tarvex_top": ["tarvex_world"]}, self.OWNS,
             ["the library table differs"]),
            ("a library moved up", {"tarvex_base": [], "tarvex_top": ["tarvex_base"], "tarvex_world": ["tarvex_top"]},
             self.OWNS, ["the library table differs", "the libraries' folders in link order are src/base/, src/top/, "
                                                      "src/world/, src/room/"]),
            ("an owner list out of order", self.GRAPH, [self.OWNS[4]] + self.OWNS[:4] + self.OWNS[5:],
             ["the list of what each library owns names src/top/, src/base/, src/world/, src/room/; "]),
            ("an owner list without a folder", self.GRAPH, self.OWNS[:3] + self.OWNS[4:],
             ["the list of what each library owns names src/base/, src/world/, src/top/; "]),
        ]
        for title, graph, owns, expected in cases:
            with self.subTest(title):
                failures = library_layout.check(*self.layout(graph, self.TABLE, owns))
                self.assertEqual(len(failures), len(expected), failures)
                for failure, text in zip(failures, expected):
                    self.assertIn(text, failure)

    def test_write_puts_the_graph_s_table_in_place(self):
        root, build, readme = self.layout(self.GRAPH, ["    library  folders", "    base     src/base/"], self.OWNS)
        self.assertIn("the library table differs", library_layout.check(root, build, readme)[0])
        done = subprocess.run([sys.executable, os.path.join(HERE, "library_layout.py"), build, "--write", readme],
                              capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
        self.assertEqual(library_layout.check(root, build, readme), [])
        with open(readme, encoding="utf-8") as f:
            self.assertTrue(f.read().endswith("\n".join(self.OWNS) + "\n"))


# Handlers a tag-based tool must see: one written directly, one static in a class, one through a
# family macro, and the BUILTIN(param) inside that macro's #define, which names no handler.
TAGGED_HANDLERS = {
    "src/builtins/Function_Map.cpp": """
        #include "builtins/BuiltinFamily.h"
        BUILTIN(F_MapSize) { g_Console->Output("map_size\\n"); }
        struct Pool {
            static BUILTIN(Create) {}
        };
        #define MATH_UNARY(name, fn) \\
            BUILTIN(name) { result.val = fn(args[0].val); }
        MATH_UNARY(F_Sqrt, sqrt)
        """,
}


class BuiltinTagsTest(unittest.TestCase):
    """builtin_tags.py with the repository's own ctags rules."""

    def check(self, files):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            shutil.copytree(os.path.join(HERE, "..", "..", ".ctags.d"), os.path.join(root, ".ctags.d"))
            done = subprocess.run([sys.executable, os.path.join(HERE, "builtin_tags.py"), root, "--list"],
                                  capture_output=True, text=True)
            return done.returncode, done.stdout.splitlines()

    def test_every_handler_is_tagged(self):
        code, out = self.check(TAGGED_HANDLERS)
        self.assertEqual(code, 0, out)
        self.assertEqual(out, ["src/builtins/Function_Map.cpp:2: F_MapSize", "src/builtins/Function_Map.cpp:4: Create",
                               "src/builtins/Function_Map.cpp:8: F_Sqrt", "builtin_tags: 3 of 3 handlers tagged"])

    def test_a_family_the_rules_do_not_know_fails_naming_its_handlers(self):
        files = {"src/builtins/Function_Tile.cpp": """
            #define TILE_SETTER(handler) \\
                BUILTIN(handler) {}
            TILE_SETTER(F_TileTitle)
            """}
        code, out = self.check(files)
        self.assertEqual(code, 1)
        self.assertIn("src/builtins/Function_Tile.cpp:3: builtin handler F_TileTitle is not tagged by ctags "
                      "(add a rule to .ctags.d/builtins.ctags)", out)


# Four libraries and the process library above them: the world's reset lives in a folder that adds
# its sources to the world (src/room), the debugger server is a library of its own inside
# src/debug (excluded from tarvex_debug).
CLEAN_RESETS = {
    "src/platform/CMakeLists.txt": "tarvex_subsystem(platform DEPS Threads::Threads)\n",
    "src/platform/Platform_State.cpp": "void Platform_ResetState() {}\n",
    "src/debug/CMakeLists.txt": "tarvex_subsystem(debug DEPS tarvex_platform EXCLUDE server)\n",
    "src/debug/Debug_State.cpp": "void Debug_ResetState() {}\n",
    "src/debug/server/CMakeLists.txt": "tarvex_subsystem(debugger DEPS tarvex_world tarvex_debug)\n",
    "src/debug/server/Debugger_State.cpp": "void Debugger_ResetState() {}\n",
    "src/vm/CMakeLists.txt": "# tarvex_subsystem(old DEPS tarvex_platform)\ntarvex_subsystem(vm DEPS tarvex_platform)\n",
    "src/vm/VM_State.cpp": "void VM_ResetState() {\n    Code_Free();\n}\n",
    "src/world/CMakeLists.txt": "tarvex_subsystem(world\n  DEPS tarvex_vm tarvex_debug)\n",
    "src/world/Instance.cpp": "void Instance_Step() {}\n",
    "src/room/CMakeLists.txt": "target_sources(tarvex_world PRIVATE ${room_srcs})\n",
    "src/room/World_State.cpp": "void World_ResetState() {}\n",
    "src/process/CMakeLists.txt": "tarvex_subsystem(process DEPS tarvex_debugger)\n",
    "src/process/ProcessState.cpp": """
        void Process_ResetState() {
            Debugger_ResetState();
            World_ResetState();
            VM_ResetState();
            Debug_ResetState();
            Platform_ResetState();
        }
        """,
}


def process_reset(*calls):
    return {"src/process/ProcessState.cpp": "void Process_ResetState() {\n" +
            "".join(f"    {c}();\n" for c in calls) + "}\n"}


class LibraryResetsTest(unittest.TestCase):
    def check(self, extra, drop=()):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {k: v for k, v in {**CLEAN_RESETS, **extra}.items() if k not in drop})
            return library_resets.check(root)

    def test_a_clean_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, CLEAN_RESETS)
            code, out = run("library_resets.py", root)
        self.assertEqual(code, 0, out)

    def test_each_breach_is_named(self):
        where = "Process_ResetState (src/process/ProcessState.cpp)"
        cases = [
            ("a library without a reset", {}, ["src/vm/VM_State.cpp"],
             ["tarvex_vm: no vm_ResetState() defined in src/vm/ (each library puts its process-wide state back in "
              "one)"]),
            ("a reset only in a comment", {"src/vm/VM_State.cpp": "// void VM_ResetState() {}\n"}, [],
             ["tarvex_vm: no vm_ResetState() defined in src/vm/ (each library puts its process-wide state back in "
              "one)"]),
            ("a reset named for another library", {"src/vm/VM_State.cpp": "void Runtime_ResetState() {}\n"}, [],
             ["tarvex_vm: no vm_ResetState() defined in src/vm/ (each library puts its process-wide state back in "
              "one)"]),
            ("a reset in a subfolder that is a library of its own",
             {"src/debug/server/Debug_State.cpp": "void Debug_ResetState() {}\n"}, ["src/debug/Debug_State.cpp"],
             ["tarvex_debug: no debug_ResetState() defined in src/debug/ (each library puts its process-wide state "
              "back in one)"]),
            ("a reset the process reset does not call",
             process_reset("Debugger_ResetState", "World_ResetState", "Debug_ResetState", "Platform_ResetState"), [],
             [f"tarvex_vm: {where} does not call VM_ResetState"]),
            ("a call only in a comment", {"src/process/ProcessState.cpp": """
                void Process_ResetState() {
                    Debugger_ResetState();
                    World_ResetState();
                    // VM_ResetState();
                    Debug_ResetState();
                    Platform_ResetState();
                }
                """}, [], [f"tarvex_vm: {where} does not call VM_ResetState"]),
            ("a reset called twice",
             process_reset("Debugger_ResetState", "World_ResetState", "VM_ResetState", "Debug_ResetState",
                           "Platform_ResetState", "VM_ResetState"), [],
             [f"tarvex_vm: {where} calls VM_ResetState 2 times"]),
            ("a library's reset after one below it",
             process_reset("Debugger_ResetState", "VM_ResetState", "World_ResetState", "Debug_ResetState",
                           "Platform_ResetState"), [],
             [f"{where} calls VM_ResetState before World_ResetState, but tarvex_world links tarvex_vm (each "
              "library's reset comes before those of the libraries below it)"]),
            ("below through another library",
             process_reset("World_ResetState", "VM_ResetState", "Debug_ResetState", "Platform_ResetState",
                           "Debugger_ResetState"), [],
             [f"{where} calls {lower}_ResetState before Debugger_ResetState, but tarvex_debugger links tarvex_{lib} "
              "(each library's reset comes before those of the libraries below it)"
              for lower, lib in (("Debug", "debug"), ("Platform", "platform"), ("VM", "vm"), ("World", "world"))]),
            ("a process reset that cannot reach every library",
             {"src/process/CMakeLists.txt": "tarvex_subsystem(process DEPS tarvex_world)\n"}, [],
             ["tarvex_process: defines Process_ResetState (src/process/ProcessState.cpp) but does not link "
              "tarvex_debugger"]),
            ("no process reset", {}, ["src/process/ProcessState.cpp"],
             ["tarvex_process: no process_ResetState() defined in src/process/ (each library puts its process-wide "
              "state back in one)", "no Process_ResetState() defined in any library"]),
        ]
        for title, extra, drop, expected in cases:
            with self.subTest(title):
                self.assertEqual(self.check(extra, drop), expected)

    def test_the_script_fails_and_prints_each(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**CLEAN_RESETS, **process_reset("World_ResetState", "VM_ResetState", "Debug_ResetState",
                                                              "Platform_ResetState")})
            code, out = run("library_resets.py", root)
        self.assertEqual(code, 1)
        self.assertIn("tarvex_debugger: Process_ResetState (src/process/ProcessState.cpp) does not call "
                      "Debugger_ResetState", out.splitlines())


if __name__ == "__main__":
    unittest.main()
