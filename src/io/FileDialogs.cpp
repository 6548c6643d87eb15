// The open-file and save-file dialogs over zenity's file selection. The child never changes the
// player's current directory, so nothing needs restoring after the dialog.
#include <cstring>

#include "io/Graphics_WindowM.h"
#include "io/InputQuery.h"
#include "platform/MessageBox.h"
#include "platform/Zenity.h"

namespace {

// The name buffer of the dialog holds 259 bytes and a terminator.
constexpr size_t kMaxNameBytes = 259;

// Splits on every bar and keeps empty fields, so positions stay in step: "Text|*.txt|" gives
// "Text", "*.txt" and "". A null or empty filter gives no fields at all, which the callers take as
// no filter.
std::vector<std::string> SplitFields(const char* filter) {
    std::vector<std::string> fields;
    if (!filter || !*filter) return fields;
    const char* start = filter;
    for (const char* p = filter;; ++p) {
        if (*p == '|' || *p == '\0') {
            fields.emplace_back(start, size_t(p - start));
            if (*p == '\0') break;
            start = p + 1;
        }
    }
    return fields;
}

// Runs one dialog from start to finish and blocks until the child ends, passing
// Window_PumpMessages to the wait. The path is cleared first, so each false return (no zenity,
// failed start, cancel, empty answer) leaves it empty.
bool Show(bool save, const char* filter, const char* name, const char* directory, const char* title,
          std::string* path) {
    path->clear();
    GR_D3D_BeforeMessageBox();
    if (!Zenity_Available()) return false;
    std::vector<std::string> args{"--file-selection"};
    if (title && *title) args.push_back(std::string("--title=") + title);
    // The limit applies to the name alone, because the directory is put in front after the cut.
    std::string file = Utf8CutBytes(name ? name : "", kMaxNameBytes);
    if (directory && *directory) {
        std::string dir = directory;
        if (dir.back() != '/') dir += '/';
        file = dir + file;
    }
    if (!file.empty()) args.push_back("--filename=" + file);
    FileDialog_FilterArgs(filter, &args);
    if (save) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    }
    ZenityChild child;
    if (!Zenity_Start(child, args)) return false;
    Zenity_Wait(child, Window_PumpMessages);
    if (!child.confirmed) return false;
    std::string chosen = Zenity_Answer(child);
    if (chosen.empty()) return false;
    if (save) {
        // As the system's save dialog does: a name typed without an extension gets the filter's.
        const std::string ext = FileDialog_DefaultExtension(filter);
        // Only the last path component is searched for a dot. For "/home/a.b/level" the base is
        // "level", so a "png" filter still makes it "level.png".
        const size_t slash = chosen.rfind('/');
        const std::string base = slash == std::string::npos ? chosen : chosen.substr(slash + 1);
        if (!ext.empty() && base.find('.') == std::string::npos) chosen += "." + ext;
    }
    *path = chosen;
    return true;
}

}  // namespace

void FileDialog_FilterArgs(const char* filter, std::vector<std::string>* args) {
    const std::vector<std::string> fields = SplitFields(filter);
    // Fields go in pairs of label and patterns; a last field without a partner is dropped.
    // "Images|*.png;*.jpg" becomes "--file-filter=Images | *.png *.jpg", since zenity separates
    // patterns with spaces.
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        std::string patterns = fields[i + 1];
        for (char& c : patterns)
            if (c == ';') c = ' ';
        args->push_back("--file-filter=" + fields[i] + " | " + patterns);
    }
}

// Takes what follows the first dot of the first pattern field: "*.png;*.jpg" gives "png" and
// "*.tar.gz" gives "tar.gz". A wildcard such as "*.*" gives an empty string, and Show then adds
// nothing.
std::string FileDialog_DefaultExtension(const char* filter) {
    const std::vector<std::string> fields = SplitFields(filter);
    if (fields.size() < 2) return std::string();
    const std::string& field = fields[1];
    const size_t dot = field.find('.');
    if (dot == std::string::npos) return std::string();
    std::string ext = field.substr(dot + 1);
    ext = ext.substr(0, ext.find_first_of("; "));  // the first pattern's
    if (ext.find_first_of("*?") != std::string::npos) return std::string();
    return ext;
}

bool ShowOpenFileDialog(const char* filter, const char* name, const char* directory, const char* title,
                        std::string* path) {
    return Show(false, filter, name, directory, title, path);
}

bool ShowSaveFileDialog(const char* filter, const char* name, const char* directory, const char* title,
                        std::string* path) {
    return Show(true, filter, name, directory, title, path);
}
