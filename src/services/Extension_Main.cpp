#include "services/Extension_Main.h"

#include <vector>

#include "services/Extension_Class.h"
#include "vm/DataReader.h"

namespace {

std::vector<CExtensionPackage*> s_packages;

// The count word at `offset` of the image, checked so that `count` words follow it in the image.
uint32_t ImageCount(const DataReader& chunk, uint32_t offset, const char* what) {
    const uint32_t count = chunk.ImageU32(offset);
    chunk.ImageBytes(uint64_t(offset) + 4, uint64_t(count) * 4, what);
    return count;
}

void ReadFunction(const DataReader& chunk, uint32_t at, CExtensionFunction* function) {
    function->SetName(chunk.String(chunk.ImageU32(at)));
    function->SetId(int32_t(chunk.ImageU32(at + 4)));
    function->SetKind(int32_t(chunk.ImageU32(at + 8)));
    function->SetReturnType(int32_t(chunk.ImageU32(at + 12)));
    function->SetExternalName(chunk.String(chunk.ImageU32(at + 16)));
    const uint32_t count = ImageCount(chunk, at + 20, "a function's argument kinds");
    // The count stays as written even past the sixteen kinds kept; defining it refuses it later.
    function->SetArgCount(int32_t(count));
    for (uint32_t i = 0; i < count && i < uint32_t(CExtensionFunction::kKindSlots); ++i)
        function->SetArgType(int32_t(i), int32_t(chunk.ImageU32(at + 24 + 4 * uint64_t(i))));
}

void ReadFile(const DataReader& chunk, uint32_t at, CExtensionFile* file) {
    file->SetFileName(chunk.String(chunk.ImageU32(at)));
    file->SetFinalFunction(chunk.String(chunk.ImageU32(at + 4)));
    file->SetInitFunction(chunk.String(chunk.ImageU32(at + 8)));
    file->SetKind(int32_t(chunk.ImageU32(at + 12)));
    const uint32_t count = ImageCount(chunk, at + 16, "a file's function offsets");
    file->Functions().SetLength(int32_t(count));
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
    package->Files().SetLength(int32_t(count));
    for (uint32_t j = 0; j < count; ++j) {
        const uint32_t record = chunk.ImageU32(at + 16 + 4 * uint64_t(j));
        if (record != 0) ReadFile(chunk, record, package->GetFile(int32_t(j)));
    }
}

}  // namespace

void LoadExtensionChunk(const DataReader& chunk) {
    Extension_FreeAll();
    const uint32_t count = chunk.Count(0, 4, "package");
    s_packages.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = chunk.U32(4 + 4 * uint64_t(i));
        if (record == 0) continue;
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
    s_packages[size_t(index)] = nullptr;
}

void Extension_FreeAll() {
    for (CExtensionPackage* package : s_packages) delete package;
    s_packages.clear();
}
