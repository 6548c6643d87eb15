// SDL2 opened on first use: a process that never starts a subsystem does not map it, the calls
// such a process still makes are answered as SDL answers them before anything started, the first
// start opens it, and SDL's names stay SDL's own for the libraries that link it.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/SdlLibrary.h"

namespace {

// Whether this process maps a file whose name holds `part`.
bool Mapped(const char* part) {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

// What a process that has started no SDL subsystem asks, and the answers it gets.
struct Answers {
    Uint32 wasInit;
    int polled;
    SDL_bool hasClipboardText;
    std::string clipboardText;
    std::string getError;
    int setClipboardText;
    std::string setError;
};

Answers AskBeforeAnySubsystem() {
    Answers a;
    a.wasInit = SDL_WasInit(SDL_INIT_EVERYTHING);
    SDL_Event event;
    a.polled = SDL_PollEvent(&event);
    a.hasClipboardText = SDL_HasClipboardText();
    char* text = SDL_GetClipboardText();
    a.clipboardText = text ? text : "(null)";
    SDL_free(text);
    a.getError = SDL_GetError();
    a.setClipboardText = SDL_SetClipboardText("x");
    a.setError = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_EVERYTHING);
    return a;
}

// Every call a run without a window, sound or pad makes is answered without opening the library,
// and as the library itself answers once open with nothing started.
TEST(SdlLibrary, AnswersBeforeTheFirstUseAsSdlDoes) {
    if (Sdl_Loaded()) GTEST_SKIP() << "SDL2 already opened in this process";
    const Answers ours = AskBeforeAnySubsystem();
    EXPECT_FALSE(Sdl_Loaded());
    EXPECT_FALSE(Mapped("libSDL2")) << "mapped by a call that needs no subsystem";

    std::string error;
    ASSERT_TRUE(Sdl_Load(&error)) << error;
    EXPECT_TRUE(Mapped("libSDL2"));
    const Answers sdl = AskBeforeAnySubsystem();
    EXPECT_EQ(ours.wasInit, sdl.wasInit);
    EXPECT_EQ(ours.polled, sdl.polled);
    EXPECT_EQ(ours.hasClipboardText, sdl.hasClipboardText);
    EXPECT_EQ(ours.clipboardText, sdl.clipboardText);
    EXPECT_EQ(ours.getError, sdl.getError);
    EXPECT_EQ(ours.setClipboardText, sdl.setClipboardText);
    EXPECT_EQ(ours.setError, sdl.setError);
}

// The first start of a subsystem (what the window, the sound device and the pads do) opens the
// library; its own answers come back through the forwarding.
TEST(SdlLibrary, OpenedByTheFirstSubsystem) {
    if (!Sdl_Loaded()) {
        EXPECT_FALSE(Mapped("libSDL2")) << "mapped before any use";
    }
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
    EXPECT_TRUE(Sdl_Loaded());
    EXPECT_TRUE(Mapped("libSDL2"));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), Uint32{SDL_INIT_AUDIO});
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
}

// SDL's names defined here stay inside the program: a library loaded later that links SDL2 (a
// game's extension) and SDL's own calls reach SDL's functions, not these.
TEST(SdlLibrary, NotExported) {
    ASSERT_TRUE(Sdl_Load());
    const std::pair<const char*, void*> ours[] = {
        {"SDL_WasInit", reinterpret_cast<void*>(&SDL_WasInit)},
        {"SDL_PushEvent", reinterpret_cast<void*>(&SDL_PushEvent)},
        {"SDL_InitSubSystem", reinterpret_cast<void*>(&SDL_InitSubSystem)},
        {"SDL_free", reinterpret_cast<void*>(&SDL_free)},
    };
    void* sdl = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(sdl, nullptr);
    for (const auto& [name, address] : ours) {
        EXPECT_NE(dlsym(RTLD_DEFAULT, name), address) << name << " exported by the program";
        void* real = dlsym(sdl, name);
        EXPECT_NE(real, nullptr) << name;
        EXPECT_NE(real, address) << name;
    }
    dlclose(sdl);
}

}  // namespace
