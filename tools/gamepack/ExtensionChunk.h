// Writer of the extensions chunk ("EXTN") and its description block: package count and record
// offsets (0 for an empty slot); a package is {name, text A, text B, file count, file offsets (0
// keeps a default file)}; a file {name, final function, init function, kind, function count,
// function offsets}; a function {name, id, calling kind, result kind, external name, argument
// count, argument kinds}. Texts are string offsets, 0 for none.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gamepack/FormWriter.h"
#include "gamepack/Text.h"

namespace gamepack {

struct ExtensionFunctionRecord {
    std::string name, externalName;
    int32_t id = 0, kind = 0, result = 2;
    std::vector<int32_t> args;
};

struct ExtensionFileRecord {
    std::optional<std::string> name, init, final;
    int32_t kind = 0;
    std::vector<ExtensionFunctionRecord> functions;
};

struct ExtensionPackageRecord {
    std::optional<std::string> name, textA, textB;
    std::vector<std::optional<ExtensionFileRecord>> files;  // none: offset 0
};

void WriteExtensionChunk(FormWriter& form, const std::vector<std::optional<ExtensionPackageRecord>>& packages);

// The lines of one "extensions" block (README); Finish writes the chunk.
class ExtensionsBlock {
public:
    void Line(const std::vector<Token>& tokens);
    void Finish(FormWriter& form) { WriteExtensionChunk(form, m_packages); }

private:
    ExtensionPackageRecord& Package();
    ExtensionFileRecord& File();
    std::vector<std::optional<ExtensionPackageRecord>> m_packages;
};

}  // namespace gamepack
