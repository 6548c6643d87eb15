/*
 * Reads the extension packages from the data file, defines their functions as external calls and
 * routes calls to them by id. LoadExtensionChunk builds the package list; Extension_Prepare must
 * follow, as it fills the two id tables, and until then CallExtensionFunction answers false for
 * every id. The script side reaches the functions through the hooks that loading installs.
 * Extension_FreeAll drops packages and tables together, so no id outlives its package list.
 */
#include "services/Extension_Main.h"

#include <cstring>
#include <vector>

#include "runtime/RValue.h"
#include "services/Extension_Class.h"
#include "services/ExternalCalls.h"
#include "services/KQCorvaneInterface.h"
#include "vm/Code_Constant.h"
#include "vm/Code_Function.h"
#include "vm/DataReader.h"

int32_t g_ExtensionData = 0;

namespace {

// A package's position is its index. Slots are null for a zero offset in the data or a removed
// package, so each walk over the list has to test for null.
std::vector<CExtensionPackage*> s_packages;
// Indexed by extension id, 0 .. the largest id: the external-call table index of the function
// (-1: its definition failed) and 0 for an id with a function, -1 without.
std::vector<int32_t> s_libraryIndex;
// Has the same length as s_libraryIndex, as Extension_Prepare sizes both together; a check against
// one therefore covers the other.
std::vector<int32_t> s_dispatchKind;

constexpr const char* kDroppedPackage = "OndrelGames";
// The initialisation export as g++ names `void KQExtensionInitialise(const KQCorvaneInterface*,
// unsigned long)` and the same with `unsigned long long`, then as a C function.
constexpr const char* kInitialiseExports[] = {"_Z21KQExtensionInitialisePK18KQCorvaneInterfacem",
                                              "_Z21KQExtensionInitialisePK18KQCorvaneInterfacey",
                                              "KQExtensionInitialise"};
using InitialiseExport = void (*)(const KQCorvaneInterface* table, uint64_t size);

template <typename Fn>
void ForEachKeptFile(Fn&& fn) {
    for (CExtensionPackage* package : s_packages) {
        if (!package) continue;
        for (int32_t j = 0; j < package->Files().Length(); ++j) fn(package, package->GetFile(j));
    }
}

// The count word at `offset` of the image, checked so that `count` words follow it in the image.
uint32_t ImageCount(const DataReader& chunk, uint32_t offset, const char* what) {
    const uint32_t count = chunk.ImageU32(offset);
    // The size is computed in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass the check.
    chunk.ImageBytes(uint64_t(offset) + 4, uint64_t(count) * 4, what);
    return count;
}

// Record layout by byte offset: name 0, id 4, kind 8, result kind 12, external name 16, argument
// count 20, argument kinds from 24.
void ReadFunction(const DataReader& chunk, uint32_t at, CExtensionFunction* function) {
    function->SetName(chunk.String(chunk.ImageU32(at)));
    const int32_t id = int32_t(chunk.ImageU32(at + 4));
    // Extension_Prepare sizes its tables by the largest id, so this limit bounds their memory.
    // Negative ids pass here and are skipped there.
    if (id > kExtensionMaxFunctionId) chunk.Fail("function id %d is above %d", id, kExtensionMaxFunctionId);
    function->SetId(id);
    function->SetKind(int32_t(chunk.ImageU32(at + 8)));
    function->SetReturnType(int32_t(chunk.ImageU32(at + 12)));
    function->SetExternalName(chunk.String(chunk.ImageU32(at + 16)));
    const uint32_t count = ImageCount(chunk, at + 20, "a function's argument kinds");
    // The count stays as written even past the sixteen kinds kept; defining it refuses it later.
    function->SetArgCount(int32_t(count));
    // With a count of 20, kinds 0 to 15 are stored and the last four are dropped.
    for (uint32_t i = 0; i < count && i < uint32_t(CExtensionFunction::kKindSlots); ++i)
        function->SetArgType(int32_t(i), int32_t(chunk.ImageU32(at + 24 + 4 * uint64_t(i))));
}

void ReadFile(const DataReader& chunk, uint32_t at, CExtensionFile* file) {
    file->SetFileName(chunk.String(chunk.ImageU32(at)));
    // The final function precedes the init function here, the reverse of the order in
    // CExtensionFile::ReadFromStream.
    file->SetFinalFunction(chunk.String(chunk.ImageU32(at + 4)));
    file->SetInitFunction(chunk.String(chunk.ImageU32(at + 8)));
    file->SetKind(int32_t(chunk.ImageU32(at + 12)));
    const uint32_t count = ImageCount(chunk, at + 16, "a file's function offsets");
    // Sized before the loop so that GetFunction has a record to fill for each k.
    Extension_SetLength(file->Functions(), int32_t(count));
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t record = chunk.ImageU32(at + 20 + 4 * uint64_t(k));
        // The tool never writes 0 here; such a slot keeps a default function.
        if (record != 0) ReadFunction(chunk, record, file->GetFunction(int32_t(k)));
    }
}

void ReadPackage(const DataReader& chunk, uint32_t at, CExtensionPackage* package) {
    package->SetName(chunk.String(chunk.ImageU32(at)));
    package->SetAuxA(chunk.String(chunk.ImageU32(at + 4)));
    package->SetAuxB(chunk.String(chunk.ImageU32(at + 8)));
    const uint32_t count = ImageCount(chunk, at + 12, "a package's file offsets");
    Extension_SetLength(package->Files(), int32_t(count));
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t record = chunk.ImageU32(at + 16 + 4 * uint64_t(j));
        // A zero offset leaves a default file in the slot, so later files keep their index.
        if (record != 0) ReadFile(chunk, record, package->GetFile(int32_t(j)));
    }
}

}  // namespace

void LoadExtensionChunk(const DataReader& chunk) {
    // Makes a second load start clean: old packages and id tables go before new ones are read.
    Extension_FreeAll();
    Extension_InstallCallHooks();
    const uint32_t count = chunk.Count(0, 4, "package");
    s_packages.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        // The offset table is read relative to the chunk, but the records it points to are read
        // relative to the whole image.
        const uint32_t record = chunk.U32(4 + 4 * uint64_t(i));
        if (record == 0) continue;
        // Stored in the list before it is read, so a package that is only partly filled already
        // has an owner.
        s_packages[i] = new CExtensionPackage();
        ReadPackage(chunk, record, s_packages[i]);
    }
}

int32_t Extension_PackageCount() { return int32_t(s_packages.size()); }

CExtensionPackage* Extension_GetPackage(int32_t index) {
    return index >= 0 && size_t(index) < s_packages.size() ? s_packages[size_t(index)] : nullptr;
}

void Extension_RemovePackage(int32_t index) {
    if (index < 0 || size_t(index) >= s_packages.size()) return;
    delete s_packages[size_t(index)];
    // The slot is emptied, not erased, so the other packages keep their indexes and the loop in
    // Extension_Prepare can remove while it walks.
    s_packages[size_t(index)] = nullptr;
}

void Extension_FreeAll() {
    for (CExtensionPackage* package : s_packages) delete package;
    s_packages.clear();
    s_libraryIndex.clear();
    s_dispatchKind.clear();
}

// ---- start-up ----

void Extension_Prepare(const KQCorvaneInterface* table) {
    // The first pass removes the dropped package, registers the constants' names and finds the
    // largest id, which the tables need before any function is defined.
    int32_t largest = 0;
    for (size_t i = 0; i < s_packages.size(); ++i) {
        CExtensionPackage* package = s_packages[i];
        if (!package) continue;
        if (package->GetName() && std::strcmp(package->GetName(), kDroppedPackage) == 0) {
            Extension_RemovePackage(int32_t(i));
            // The package has just been deleted, so nothing below may touch it.
            continue;
        }
        for (int32_t j = 0; j < package->Files().Length(); ++j) {
            const CExtensionFile* file = package->GetFile(j);
            for (int32_t c = 0; c < file->Constants().Length(); ++c)
                if (const char* name = file->GetConstant(c)->GetName()) DefineExtensionConstant(name);
            for (int32_t k = 0; k < file->Functions().Length(); ++k)
                if (file->GetFunction(k)->GetId() > largest) largest = file->GetFunction(k)->GetId();
        }
    }
    // Ids 3 and 7 give 8 slots, with -1 left in all but those two. As `largest` starts at 0, there
    // is at least one slot.
    s_libraryIndex.assign(size_t(largest) + 1, -1);
    s_dispatchKind.assign(size_t(largest) + 1, -1);

    ForEachKeptFile([&](CExtensionPackage*, CExtensionFile* file) {
        for (int32_t k = 0; k < file->Functions().Length(); ++k) {
            const CExtensionFunction* function = file->GetFunction(k);
            int32_t isString[kExternalMaxArgs + 1] = {};
            // Kinds beyond the sixteen stored read as real and so give 0.
            for (int32_t a = 0; a < kExternalMaxArgs; ++a)
                isString[a] = function->GetArgType(a) == CExtensionFunction::kKindString ? 1 : 0;
            const int32_t index = DLL_Define(file->GetFileName(), function->GetExternalName(),
                                             function->GetKind() == 12 ? 0 : 1, function->GetArgCount(), isString,
                                             function->GetReturnType() == CExtensionFunction::kKindString);
            // Negative ids have no place in the tables; the function stays unreachable by id.
            const int32_t id = function->GetId();
            if (id < 0) continue;
            // When two functions share an id, the one defined later takes the slot.
            s_libraryIndex[size_t(id)] = index;
            // Set even when the definition failed, so CallExtensionFunction still accepts the id
            // and passes the index -1 on.
            s_dispatchKind[size_t(id)] = 0;
        }
        // Runs after the file's own functions are defined and before the next file is handled. The
        // names are tried in order and the first that can be defined ends the search.
        for (const char* name : kInitialiseExports) {
            const int32_t index = DLL_Define(file->GetFileName(), name, 0, 0, nullptr, false);
            if (index < 0) continue;
            // The entry is called directly with the table and its size, so the zero arguments
            // given to DLL_Define play no part in this call.
            if (void* entry = DLL_EntryPoint(index))
                reinterpret_cast<InitialiseExport>(entry)(table, kKQCorvaneInterfaceSize);
            break;
        }
    });
}

// Answers 0 both for empty tables and when 0 is the largest id.
int32_t Extension_MaxId() { return s_libraryIndex.empty() ? 0 : int32_t(s_libraryIndex.size()) - 1; }

int32_t Extension_LibraryIndex(int32_t extensionId) {
    return extensionId >= 0 && size_t(extensionId) < s_libraryIndex.size() ? s_libraryIndex[size_t(extensionId)] : -1;
}

int32_t Extension_DispatchKind(int32_t extensionId) {
    return extensionId >= 0 && size_t(extensionId) < s_dispatchKind.size() ? s_dispatchKind[size_t(extensionId)] : -1;
}

// ---- calls by id ----

bool CallExtensionFunction(CInstance* self, CInstance* other, int32_t extensionId, int32_t argCount, RValue* args,
                           RValue* result) {
    // Also serves as the bounds check for the plain indexing below. On false, `result` has not
    // been touched.
    if (Extension_DispatchKind(extensionId) != 0) return false;
    CallExternalFunction(self, other, s_libraryIndex[size_t(extensionId)], argCount, args, result);
    return true;
}

bool CallExtensionFunctionById(CInstance* self, CInstance* other, int32_t functionId, int32_t argCount, RValue* args,
                               RValue* result) {
    // An id of the base plus 5 becomes extension id 5; one below the base turns negative and is
    // refused.
    return CallExtensionFunction(self, other, functionId - kExtensionFunctionIdBase, argCount, args, result);
}

int32_t ExtensionFunctionIdByName(const char* name) {
    int32_t id = -1;
    for (CExtensionPackage* package : s_packages) {
        if (!package) continue;
        if (const CExtensionFunction* function = package->FindFunctionByName(name)) {
            id = function->GetId();
            // A match with a negative id does not end the search; it is returned only if no later
            // package offers a usable one.
            if (id >= 0) break;
        }
    }
    return id;
}

int32_t ExtensionFunctionArgCount(int32_t extensionId) {
    // -100 means no package knows the id. A negative count from a match replaces it, but later
    // packages are still asked for a count of 0 or more.
    int32_t count = -100;
    for (CExtensionPackage* package : s_packages) {
        if (!package) continue;
        if (const CExtensionFunction* function = package->FindFunctionById(extensionId)) {
            count = function->GetArgCount();
            if (count >= 0) return count;
        }
    }
    return count;
}

// Both hooks work with plain extension ids, without kExtensionFunctionIdBase. The call hook drops
// the success flag, so an unknown id simply leaves `result` as the caller set it.
void Extension_InstallCallHooks() {
    g_ExtensionFunctions.find = ExtensionFunctionIdByName;
    g_ExtensionFunctions.call = [](int32_t extensionId, RValue& result, CInstance* self, CInstance* other, int argc,
                                   RValue* args) { CallExtensionFunction(self, other, extensionId, argc, args, &result); };
}
