/*
 * Turns the lines of an extensions block into a tree of packages, files and functions, and writes
 * that tree as the EXTN chunk. A file joins the latest package and a function the latest file, so
 * the order of the lines decides the nesting. Nothing is written until Finish hands the collected
 * tree to WriteExtensionChunk, which lays it out depth first, with each offset list ahead of the
 * records it points to.
 */
#include "gamepack/ExtensionChunk.h"

#include "gamepack/Error.h"

namespace gamepack {

namespace {

// An absent text becomes a zero word in place of the offset, so the fields after it keep their
// positions in the record.
void Text(FormWriter& form, const std::optional<std::string>& text) {
    if (text)
        form.StringOffset(*text);
    else
        form.Out().U32(0);
}

// The quoted text after `at`, as the field it names.
std::string Quoted(const std::vector<Token>& t, size_t at, const char* what) {
    if (at >= t.size() || !t[at].quoted) Fail(std::string("expected a quoted ") + what);
    return t[at].text;
}

}  // namespace

void WriteExtensionChunk(FormWriter& form, const std::vector<std::optional<ExtensionPackageRecord>>& packages) {
    ByteWriter& out = form.Out();
    form.BeginChunk("EXTN");
    std::vector<ByteWriter::Label> packageLabels;
    // An empty slot still takes a place in the list, so later packages keep their index; it gets
    // no label, and the loop below skips it.
    for (const auto& package : packages)
        packageLabels.push_back(package ? out.NewLabel("extension package") : ByteWriter::kNone);
    out.OffsetList(packageLabels);
    for (size_t p = 0; p < packages.size(); ++p) {
        if (!packages[p]) continue;
        const ExtensionPackageRecord& package = *packages[p];
        out.Bind(packageLabels[p]);
        Text(form, package.name);
        Text(form, package.textA);
        Text(form, package.textB);
        std::vector<ByteWriter::Label> fileLabels;
        for (const auto& file : package.files) fileLabels.push_back(file ? out.NewLabel("extension file") : ByteWriter::kNone);
        out.OffsetList(fileLabels);
        for (size_t f = 0; f < package.files.size(); ++f) {
            if (!package.files[f]) continue;
            const ExtensionFileRecord& file = *package.files[f];
            out.Bind(fileLabels[f]);
            Text(form, file.name);
            // The record holds final before init, the reverse of their order in
            // ExtensionFileRecord.
            Text(form, file.final);
            Text(form, file.init);
            out.I32(file.kind);
            std::vector<ByteWriter::Label> functionLabels;
            for (size_t k = 0; k < file.functions.size(); ++k) functionLabels.push_back(out.NewLabel("extension function"));
            out.OffsetList(functionLabels);
            for (size_t k = 0; k < file.functions.size(); ++k) {
                const ExtensionFunctionRecord& function = file.functions[k];
                out.Bind(functionLabels[k]);
                form.StringOffset(function.name);
                out.I32(function.id);
                out.I32(function.kind);
                out.I32(function.result);
                form.StringOffset(function.externalName);
                // The argument kinds follow their count inline, so function records vary in length
                // and are found through the offset list.
                out.U32(uint32_t(function.args.size()));
                for (int32_t kind : function.args) out.I32(kind);
            }
        }
    }
    form.EndChunk();
}

// The reference points into m_packages, so it must not be kept across a later package line, which
// may move the elements.
ExtensionPackageRecord& ExtensionsBlock::Package() {
    if (m_packages.empty() || !m_packages.back()) Fail("a file needs a 'package' line above it");
    return *m_packages.back();
}

// Fails after 'nofile' too, since an empty slot cannot hold functions. A new package starts with
// no files, so a function cannot land in an earlier package's file.
ExtensionFileRecord& ExtensionsBlock::File() {
    ExtensionPackageRecord& package = Package();
    if (package.files.empty() || !package.files.back()) Fail("a function needs a 'file' line above it");
    return *package.files.back();
}

void ExtensionsBlock::Line(const std::vector<Token>& t) {
    if (IsWord(t[0], "package")) {
        ExtensionPackageRecord package;
        package.name = Quoted(t, 1, "package name");
        for (size_t i = 2; i < t.size(); ++i) {
            if (IsWord(t[i], "texts") && i + 2 < t.size()) {
                package.textA = Quoted(t, i + 1, "text");
                package.textB = Quoted(t, i + 2, "text");
                // The loop's own step completes the move: in 'package "P" texts "A" "B"', i goes
                // from 2 to 4 here, then to 5, which ends the line.
                i += 2;
            } else {
                Fail("unknown package field '" + t[i].text + "'");
            }
        }
        m_packages.push_back(package);
        return;
    }
    if (IsWord(t[0], "nopackage")) {
        m_packages.push_back(std::nullopt);
        return;
    }
    if (IsWord(t[0], "file")) {
        ExtensionFileRecord file;
        file.name = Quoted(t, 1, "file name");
        for (size_t i = 2; i < t.size(); ++i) {
            // A keyword that ends the line without its value matches no branch and is reported as
            // an unknown field.
            if (IsWord(t[i], "init") && i + 1 < t.size()) {
                file.init = Quoted(t, ++i, "init function name");
            } else if (IsWord(t[i], "final") && i + 1 < t.size()) {
                file.final = Quoted(t, ++i, "final function name");
            } else if (IsWord(t[i], "kind") && i + 1 < t.size()) {
                file.kind = ParseInt32(t[++i]);
            } else {
                Fail("unknown file field '" + t[i].text + "'");
            }
        }
        Package().files.push_back(file);
        return;
    }
    if (IsWord(t[0], "nofile")) {
        Package().files.push_back(std::nullopt);
        return;
    }
    if (IsWord(t[0], "function")) {
        ExtensionFunctionRecord function;
        function.name = Quoted(t, 1, "function name");
        // The external name is the function's own name unless an 'external' field replaces it.
        function.externalName = function.name;
        for (size_t i = 2; i < t.size(); ++i) {
            if (IsWord(t[i], "external") && i + 1 < t.size()) {
                function.externalName = Quoted(t, ++i, "external name");
            } else if (IsWord(t[i], "id") && i + 1 < t.size()) {
                function.id = ParseInt32(t[++i]);
            } else if (IsWord(t[i], "kind") && i + 1 < t.size()) {
                function.kind = ParseInt32(t[++i]);
            } else if (IsWord(t[i], "result") && i + 1 < t.size()) {
                function.result = ParseInt32(t[++i]);
            } else if (IsWord(t[i], "args")) {
                // Takes every token left on the line as an argument kind, so 'args' has to be the
                // last field.
                for (++i; i < t.size(); ++i) function.args.push_back(ParseInt32(t[i]));
            } else {
                Fail("unknown function field '" + t[i].text + "'");
            }
        }
        File().functions.push_back(function);
        return;
    }
    Fail("unknown extensions item '" + t[0].text + "'");
}

}  // namespace gamepack
