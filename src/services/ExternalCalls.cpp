#include "services/ExternalCalls.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ds/DS_Locked.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/Files.h"
#include "runtime/RValue.h"
#include "services/AsyncQueue.h"
#include "vm/Code_Convert.h"

namespace {

constexpr size_t kPathCapacity = 1024;

enum CallForm : int32_t { kFormPlain = 0, kFormDecorated = 1, kFormNative = 2 };

struct ExternalFunction {
    std::string libraryPath;  // as resolved when defined
    void* module = nullptr;   // null once the library was freed
    std::string name;
    void* entry = nullptr;
    int32_t form = kFormPlain;
    int32_t argCount = 0;
    int32_t argIsString[kExternalMaxArgs] = {};
    int32_t resultIsString = 0;
};

std::vector<ExternalFunction> s_table;

// ---- the call thunks ----
// One plain C++ call per allowed signature: up to four arguments, each a double or a text, or
// five to sixteen doubles; the result a double or a text. The table is indexed by the argument
// count, the mask of text arguments (bit i = argument i) and the result kind.

using Thunk = void (*)(void* entry, const double* reals, const char* const* texts, RValue* result);

template <bool IsText>
struct Slot {
    using Type = double;
    static double Get(const double* reals, const char* const*, size_t i) { return reals[i]; }
};
template <>
struct Slot<true> {
    using Type = const char*;
    static const char* Get(const double*, const char* const* texts, size_t i) { return texts[i]; }
};

template <typename R, unsigned Mask, size_t... I>
R Invoke(void* entry, [[maybe_unused]] const double* reals, [[maybe_unused]] const char* const* texts,
         std::index_sequence<I...>) {
    using Function = R (*)(typename Slot<((Mask >> I) & 1u) != 0>::Type...);
    return reinterpret_cast<Function>(entry)(Slot<((Mask >> I) & 1u) != 0>::Get(reals, texts, I)...);
}

template <size_t N, unsigned Mask, bool TextResult>
void CallThunk(void* entry, const double* reals, const char* const* texts, RValue* result) {
    if constexpr (TextResult) {
        // The library keeps its buffer; a null text gives a string value without text.
        SetResultString(result, Invoke<const char*, Mask>(entry, reals, texts, std::make_index_sequence<N>{}));
    } else {
        RValue_SetReal(result, Invoke<double, Mask>(entry, reals, texts, std::make_index_sequence<N>{}));
    }
}

using ThunkPair = std::array<Thunk, 2>;  // [real result, text result]

template <size_t N, size_t... M>
constexpr std::array<ThunkPair, 16> MaskRow(std::index_sequence<M...>) {
    std::array<ThunkPair, 16> row{};
    ((row[M] = ThunkPair{&CallThunk<N, unsigned(M), false>, &CallThunk<N, unsigned(M), true>}), ...);
    return row;
}

constexpr std::array<std::array<ThunkPair, 16>, 5> kMixedThunks = {
    MaskRow<0>(std::make_index_sequence<1>{}), MaskRow<1>(std::make_index_sequence<2>{}),
    MaskRow<2>(std::make_index_sequence<4>{}), MaskRow<3>(std::make_index_sequence<8>{}),
    MaskRow<4>(std::make_index_sequence<16>{})};

template <size_t... N>
constexpr std::array<ThunkPair, kExternalMaxArgs + 1> RealRows(std::index_sequence<N...>) {
    std::array<ThunkPair, kExternalMaxArgs + 1> rows{};
    ((rows[N] = ThunkPair{&CallThunk<N, 0u, false>, &CallThunk<N, 0u, true>}), ...);
    return rows;
}

constexpr std::array<ThunkPair, kExternalMaxArgs + 1> kRealThunks =
    RealRows(std::make_index_sequence<kExternalMaxArgs + 1>{});

using NativeFunction = void (*)(RValue& result, CInstance* self, CInstance* other, int argCount, RValue* args);
using RegisterCallbacksFunction = void (*)(void*, void*, void*, void*);

// ---- finding libraries ----

bool IsBareName(const std::string& name) { return name.find_first_of("/\\") == std::string::npos; }

// The library name as the table keeps it: the full name in the bundle area when the file is
// there, otherwise the name as given.
std::string ResolveLibrary(const char* name) {
    if (BundleFileExists(name)) {
        char path[kPathCapacity];
        if (ResolveBundlePath(path, sizeof path, name) == 0 && path[0]) return path;
    }
    return name;
}

// One candidate: from the bundle area when it is there, else a bare name from the system's
// library path. A name with a directory that is not in the bundle area is not tried.
void* OpenCandidate(const std::string& name, std::string* error) {
    std::string path;
    if (BundleFileExists(name.c_str())) {
        char resolved[kPathCapacity];
        if (ResolveBundlePath(resolved, sizeof resolved, name.c_str()) != 0 || !resolved[0]) return nullptr;
        path = resolved;
    } else if (IsBareName(name)) {
        path = name;
    } else {
        return nullptr;
    }
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        if (why && error->empty()) *error = why;  // the first failure names the cause best
    }
    return module;
}

void* LoadLibrary(const char* name, const std::string& resolved) {
    std::string error;
    if (void* module = OpenCandidate(name, &error)) return module;
    // "x.dll" (or any name with a '.') tries the shared-object forms of its base name, in the
    // name's own directory.
    const std::string given = name;
    const size_t slash = given.find_last_of("/\\");
    const std::string directory = slash == std::string::npos ? std::string() : given.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? given : given.substr(slash + 1);
    const size_t dot = base.find('.');
    if (dot != std::string::npos) {
        const std::string cut = base.substr(0, dot);
        static const char* const kForms[] = {"%s.so",      "lib%s.so",     "%s_x64.so",   "lib%s_x64.so", "%s_arm.so",
                                             "lib%s_arm.so", "%s_arm64.so", "lib%s_arm64.so"};
        for (const char* form : kForms) {
            char candidate[kPathCapacity];
            std::snprintf(candidate, sizeof candidate, form, cut.c_str());
            if (void* module = OpenCandidate(directory + candidate, &error)) return module;
        }
    }
    g_ReleaseConsole->Output("LoadLibraryW %s failed with error code %d\n", resolved.c_str(), 0);
    if (!error.empty()) g_ReleaseConsole->Output("%s\n", error.c_str());
    return nullptr;
}

// The symbol in the forms a library may export it under; the form found decides the call.
void* FindSymbol(void* module, const std::string& name, int32_t argCount, const int32_t* argIsString,
                 int32_t* form) {
    if (void* entry = dlsym(module, name.c_str())) {
        *form = kFormPlain;
        return entry;
    }
    int32_t bytes = 0;
    for (int32_t i = 0; i < argCount; ++i) bytes += argIsString[i] ? 4 : 8;
    const std::string decorated = "_" + name + "@" + std::to_string(bytes);
    if (void* entry = dlsym(module, decorated.c_str())) {
        *form = kFormDecorated;
        return entry;
    }
    // What g++ names `void name(RValue&, CInstance*, CInstance*, int, RValue*)`.
    const std::string native = "_Z" + std::to_string(name.size()) + name + "R6RValueP9CInstanceS2_iPS_";
    if (void* entry = dlsym(module, native.c_str())) {
        *form = kFormNative;
        return entry;
    }
    return nullptr;
}

}  // namespace

int32_t DLL_Define(const char* library, const char* name, int32_t, int32_t argCount, const int32_t* argKinds,
                   bool resultIsString) {
    if (!library || !name) return -1;
    int32_t argIsString[kExternalMaxArgs] = {};
    for (int32_t i = 0; argKinds && i < argCount && i < kExternalMaxArgs; ++i) argIsString[i] = argKinds[i];
    if (argCount > kExternalMaxArgs) {
        g_DebugConsole->Output("ERROR :: DLL_Define :: function %s has too many parameters (limit 16) - has %d\n", name,
                               argCount);
        return -1;
    }
    if (argCount < 0) argCount = 0;
    if (argCount > 4) {
        for (int32_t i = 0; i < argCount; ++i) {
            if (argIsString[i]) {
                g_DebugConsole->Output(
                    "ERROR :: DLL_Define :: function %s has more than 4 parameters and they are not all numbers\n", name);
                return -1;
            }
        }
    }
    const std::string resolved = ResolveLibrary(library);

    void* module = nullptr;
    for (size_t i = s_table.size(); i-- > 0;) {
        if (s_table[i].libraryPath == resolved) {
            module = s_table[i].module;
            break;
        }
    }
    if (!module) {
        module = LoadLibrary(library, resolved);
        if (!module) return -1;
    }

    int32_t index = -1;
    for (size_t i = s_table.size(); i-- > 0;) {
        if (s_table[i].libraryPath == resolved && s_table[i].name == name) {
            index = int32_t(i);
            break;
        }
    }
    if (index >= 0 && !s_table[size_t(index)].module) {
        // Defined again after its library was freed: the entry takes the library loaded now.
        ExternalFunction& stale = s_table[size_t(index)];
        int32_t form = kFormPlain;
        void* entry = FindSymbol(module, stale.name, argCount, argIsString, &form);
        if (!entry) return -1;
        stale.module = module;
        stale.entry = entry;
        stale.form = form;
    }
    if (index < 0) {
        ExternalFunction fresh;
        fresh.libraryPath = resolved;
        fresh.module = module;
        fresh.name = name;
        fresh.entry = FindSymbol(module, fresh.name, argCount, argIsString, &fresh.form);
        if (!fresh.entry) return -1;
        s_table.push_back(std::move(fresh));
        index = int32_t(s_table.size() - 1);
    }
    ExternalFunction& function = s_table[size_t(index)];
    function.argCount = argCount;
    for (int32_t i = 0; i < kExternalMaxArgs; ++i) function.argIsString[i] = i < argCount && argIsString[i] ? 1 : 0;
    function.resultIsString = resultIsString ? 1 : 0;

    // Libraries that post events from their own threads are handed the means on every definition.
    if (std::strstr(name, "RegisterCallbacks") && function.form != kFormNative) {
        using PostFn = HTTP_REQ_CONTEXT* (*)(int32_t, int32_t);
        using CreateFn = int32_t (*)(int32_t, ...);
        using AddRealFn = bool (*)(int32_t, const char*, double);
        using AddStringFn = bool (*)(int32_t, const char*, const char*);
        PostFn post = &PostAsyncEvent;
        CreateFn create = &DsMap_CreateFromList;
        AddRealFn addReal = &DsMap_AddRealLocked;
        AddStringFn addString = &DsMap_AddStringLocked;
        reinterpret_cast<RegisterCallbacksFunction>(function.entry)(
            reinterpret_cast<void*>(post), reinterpret_cast<void*>(create), reinterpret_cast<void*>(addReal),
            reinterpret_cast<void*>(addString));
    }
    return index;
}

void CallExternalFunction(CInstance* self, CInstance* other, int32_t index, int32_t argCount, RValue* args,
                          RValue* result) {
    RValue_Free(result);
    RValue_SetReal(result, 0.0);
    if (index < 0 || size_t(index) >= s_table.size()) return;
    const ExternalFunction& function = s_table[size_t(index)];
    if (!function.module) return;
    if (function.form == kFormNative) {
        reinterpret_cast<NativeFunction>(function.entry)(*result, self, other, argCount, args);
        return;
    }
    if (argCount != function.argCount) return;

    double reals[kExternalMaxArgs] = {};
    const char* texts[kExternalMaxArgs] = {};
    unsigned mask = 0;
    for (int32_t i = 0; i < argCount; ++i) {
        const RValue& arg = args[i];
        switch (RValue_Kind(&arg)) {
            case VALUE_REAL:
            case VALUE_INT32:
            case VALUE_INT64:
            case VALUE_BOOL:
                reals[i] = ArgAsReal(args, i);
                break;
            case VALUE_STRING:
                texts[i] = arg.pRefString ? arg.pRefString->Text() : nullptr;
                break;
            default:
                break;
        }
        // A pointer value is handed over as it is, only when its whole kind word says so.
        if (arg.kind == VALUE_PTR) texts[i] = static_cast<const char*>(arg.ptr);
        if (function.argIsString[i]) mask |= 1u << i;
    }
    const Thunk thunk = argCount <= 4 ? kMixedThunks[size_t(argCount)][mask][size_t(function.resultIsString)]
                                      : kRealThunks[size_t(argCount)][size_t(function.resultIsString)];
    thunk(function.entry, reals, texts, result);
}

namespace {

void FreeLibraryAt(const std::string& resolved) {
    void* released = nullptr;
    for (ExternalFunction& function : s_table) {
        if (function.libraryPath != resolved || !function.module) continue;
        if (!released) {
            released = function.module;
            dlclose(released);
        }
        function.module = nullptr;
    }
}

}  // namespace

// The name is resolved as a definition resolves it, so the name a script defined with frees it.
void DLL_Free(const char* library) {
    if (library) FreeLibraryAt(ResolveLibrary(library));
}

void DLL_FreeAll() {
    for (size_t i = 0; i < s_table.size(); ++i) {
        if (!s_table[i].module) continue;
        const std::string path = s_table[i].libraryPath;
        FreeLibraryAt(path);
    }
}

int32_t DLL_Count() { return int32_t(s_table.size()); }

void* DLL_EntryPoint(int32_t index) {
    if (index < 0 || size_t(index) >= s_table.size() || !s_table[size_t(index)].module) return nullptr;
    return s_table[size_t(index)].entry;
}
