#!/usr/bin/env python3
"""The structure checks on small trees: each passes on a clean one and fails, saying where and
why, on one with a builtin outside src/builtins/, an include that breaks a folder's line, a
builtin handler that ctags does not tag, or a library whose state reset is missing, not called by
the process reset or called out of the link graph's order."""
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
import library_resets  # noqa: E402


def write_tree(root, files):
    for rel, text in files.items():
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


def cmake(line):
    return f"# A folder.\n# May include: {line}\ntarvex_subsystem(x)\n"


# A tree of folders, each with its line in one of the forms the check reads, and includes that
# keep to them.
CLEAN_FOLDERS = {
    "src/platform/CMakeLists.txt": cmake("nothing of this project outside platform/."),
    "src/platform/Memory.h": '#include <cstddef>\n#include "platform/Thread.h"\n',
    "src/platform/Thread.h": "",
    "src/debug/CMakeLists.txt": cmake("platform."),
    "src/debug/Debug.h": '#include "platform/Memory.h"\n',
    "src/debug/server/CMakeLists.txt": cmake("everything (only the program is above it)."),
    "src/debug/server/Server.cpp": '#include "debug/Debug.h"\n#include "builtins/Install.h"\n',
    "src/vm/CMakeLists.txt": "# The machine.\n# May include: platform, debug (the profiler's\n# scopes). More text.\n",
    "src/vm/Exec.cpp": '#include "vm/Exec.h"\n#include "debug/Debug.h"\n#include "Local.h"\n',
    "src/vm/Exec.h": "",
    "src/gfx/CMakeLists.txt": cmake("platform, vm."),
    "src/gfx/gl/GL_Draw.cpp": '#include "gl/GL_Draw.h"\n#include "vm/Exec.h"\n',
    "src/gfx/gl/GL_Draw.h": "",
    "src/sequence/README.md": "# src/sequence\n\nInterfaces. May include: everything below the world (platform, vm).\n",
    "src/sequence/Sequence.h": '#include "vm/Exec.h"\n',
    "src/world/CMakeLists.txt": ("# May include: platform, vm, gfx, and the stand-in interfaces. Never game/ (the runner)\n"
                                 "# or builtins/.\n"),
    "src/world/Instance.cpp": '#include "sequence/Sequence.h"\n#include "gfx/gl/GL_Draw.h"\n',
    "src/room/CMakeLists.txt": cmake("what src/world may include, and world/."),
    "src/room/Room.cpp": '#include "world/Instance.h"\n#include "sequence/Sequence.h"\n',
    "src/game/CMakeLists.txt": cmake("everything below it (world, room, gfx, vm, debug, platform) and the stand-in\n"
                                     "# interfaces. Never builtins/."),
    "src/game/Run.cpp": '#include "room/Room.h"\n#include "debug/Debug.h"\n',
    "src/builtins/CMakeLists.txt": cmake("everything but debug/server (the debugger server, above them)."),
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
                     'platform) and the stand-in interfaces. Never builtins/."')
        cases = [
            ("upward into the builtins", {"src/game/Step.cpp": '#include "vm/Exec.h"\n\n#include "builtins/Install.h"\n'},
             ["src/game/Step.cpp:3: includes builtins/ (builtins/Install.h), which breaks " + game_line]),
            ("through another folder's line", {"src/room/Layers.cpp": '#include "game/Run.h"\n'},
             ['src/room/Layers.cpp:1: includes game/ (game/Run.h), which breaks src/room/CMakeLists.txt:2: '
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
            ("loose prose", {"src/gfx/CMakeLists.txt": cmake("the libraries below it.")},
             ['src/gfx/CMakeLists.txt:2: cannot read "the libraries below it" in '
              '"May include: the libraries below it."']),
            ("an unknown folder", {"src/gfx/CMakeLists.txt": cmake("platform, sound.")},
             ['src/gfx/CMakeLists.txt:2: cannot read "sound" in "May include: platform, sound."']),
            ("allowed and forbidden at once", {"src/gfx/CMakeLists.txt": cmake("platform, vm. Never vm/.")},
             ['src/gfx/CMakeLists.txt:2: "May include: platform, vm. Never vm/." both allows and forbids vm/']),
            ("no line", {"src/gfx/CMakeLists.txt": "# Graphics.\ntarvex_subsystem(gfx)\n"},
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
                      '"May include: platform, vm, gfx, and the stand-in interfaces. Never game/ (the runner) '
                      'or builtins/."', out.splitlines())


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
