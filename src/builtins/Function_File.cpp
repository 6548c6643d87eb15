// The file family's text and binary file slots, the current INI file, and the builtins on whole
// files, directories, file names, command-line parameters and environment variables; the JSON and
// HTTP parts register from their own files at their place in Builtins_RegisterFile.
// Prefixes: file_text_, file_bin_, ini_, file_, directory_, filename_, parameter_,
// environment_get_variable, zip_unzip, load_csv.
#include "builtins/Function_File.h"

#include <sys/stat.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <vector>

#include "builtins/BuiltinFamily.h"
#include "ds/CSV.h"
#include "game/CommandLine.h"
#include "game/Run_Requests.h"
#include "platform/Console.h"
#include "platform/FileAreas.h"
#include "platform/Files.h"
#include "platform/MemoryManager.h"
#include "platform/Thread.h"
#include "runtime/RValue.h"
#include "services/AsyncQueue.h"
#include "services/FileHandle.h"
#include "services/Http.h"
#include "services/IniFile.h"
#include "vm/Code_Convert.h"
#include "vm/Code_Function.h"
#include "vm/VM_Errors.h"

namespace {

// Both slot searches start at 1, so up to 31 text files and 31 binary files can be open at once.
constexpr int32_t kSlots = 32;  // slot 0 is never handed out
// The size of the stack buffers that SavePath and BundlePath hand to the resolvers.
constexpr size_t kPathCapacity = 4096;

constexpr const char* kNoSlotLeft = "Cannot open another file (maximum exceeded).";
constexpr const char* kOpenFailed = "ERROR!!! :: Failed to open file: %s\n";
constexpr const char* kNotOpenForReading = "File is not opened for reading.";
constexpr const char* kNotOpenForWriting = "File not opened for writing.";
constexpr const char* kBinaryNotOpen = "File is not opened.";
constexpr const char* kIniRead = "Trying to read from undefined INI file";
constexpr const char* kIniWrite = "Trying to write to undefined INI file";
constexpr const char* kIniChange = "Trying to change undefined INI file";

// The state is also the access check: TextHandle wants an exact match, so a slot opened for
// writing refuses the read builtins, and the other way round.
enum TextState : int32_t { kTextFree = 0, kTextReading = 1, kTextWriting = 2 };

// The path is kept beside the handle because a rewrite closes the file and opens the same path
// again.
struct BinarySlot {
    char* path;
    // The mode as the script gave it. Reading a byte needs 0 or 2, writing one needs 1 or 2.
    int32_t mode;
    FileHandle* handle;
};

// The state alone tells whether a slot is free. A name may stay behind in a free slot after a
// failed open, and TakeTextSlot frees it on the next use.
struct TextSlot {
    char* name;
    FileHandle* handle;
    int32_t state;
};

BinarySlot s_binary[kSlots];
// Set only after a successful open. A slot whose flag is 0 may still own the path of an open that
// failed.
uint8_t s_binaryUsed[kSlots];
TextSlot s_text[kSlots];
// There is one current INI for all scripts. It is owned here and replaced through NewCurrentIni,
// which closes the old one first.
IniFile* s_ini = nullptr;

// The matches are collected once by file_find_first and then only stepped through, so files
// created during the walk do not appear in it. A new file_find_first discards the previous walk.
struct FindList {
    std::vector<std::string> names;
    size_t index = 0;
    bool active = false;
};
FindList s_find;

// Argument texts are copied: a second read may reuse the scratch the first one used.
std::string StringArg(RValue* args, int argc, int i) {
    const char* text = ParamText(args, argc, i);
    return text ? text : "";
}

// Callers treat an empty result as a name that has no path in the save area.
std::string SavePath(const std::string& name) {
    char path[kPathCapacity];
    ResolveSavePath(path, sizeof path, name.c_str());
    return path;
}

std::string BundlePath(const std::string& name) {
    char path[kPathCapacity];
    ResolveBundlePath(path, sizeof path, name.c_str());
    return path;
}

// The save-area path when the file is there, else the bundle-area path when it is there, else "".
std::string FoundPath(const std::string& name) {
    // The save area wins, so a file present in both areas is read from the save copy.
    if (SaveFileExists(name.c_str())) return SavePath(name);
    if (BundleFileExists(name.c_str())) return BundlePath(name);
    return "";
}

locale_t CLocale() {
    // Created on the first call and then kept for the life of the process.
    static locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// The number in the C format, with the "C" locale's point whatever the process's locale, so that
// what is written reads back; sized to the number.
std::string FormatNumber(const char* format, double x) {
    // uselocale changes the calling thread only, so other threads keep their locale. The previous
    // one has to be put back before returning.
    const locale_t previous = uselocale(CLocale());
    // The first call only measures and the second writes. For 1.5 with "%f" n is 8, the string
    // gets 9 bytes to hold the terminator, and pop_back drops that byte to leave "1.500000".
    const int n = std::snprintf(nullptr, 0, format, x);
    std::string text(size_t(n > 0 ? n : 0) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, x);
    uselocale(previous);
    text.pop_back();
    return text;
}

// ---- text files --------------------------------------------------------------------------------

// A free text slot with its old name freed, or -1 after raising the error.
int32_t TakeTextSlot() {
    // The slot is not marked as taken here. That happens when its state is set after a successful
    // open, so a caller that gives up in between leaves it free.
    for (int32_t i = 1; i < kSlots; ++i) {
        if (s_text[i].state != kTextFree) continue;
        MemFree(s_text[i].name);
        s_text[i].name = nullptr;
        return i;
    }
    RaiseRuntimeError("%s", kNoSlotLeft);
    return -1;
}

void CloseTextSlot(TextSlot& slot) {
    MemFree(slot.name);
    slot.name = nullptr;
    CloseFileHandle(slot.handle);
    slot.handle = nullptr;
    // With the state back to free, TakeTextSlot can hand the number out again, so a script must
    // not keep using a number it has closed.
    slot.state = kTextFree;
}

// Opens the resolved path in the slot; the slot number, or -1 after the failure line.
int32_t OpenTextSlot(int32_t slot, const std::string& path, const char* mode, int32_t state) {
    // The name is stored before the open. If the open fails, the state stays free and the name
    // waits for the next TakeTextSlot to free it.
    s_text[slot].name = MemCopyText(path.c_str());
    FileHandle* handle = path.empty() ? nullptr : OpenFileHandle(path.c_str(), mode);
    if (!handle) {
        g_DebugConsole->Output(kOpenFailed, path.c_str());
        return -1;
    }
    s_text[slot].handle = handle;
    s_text[slot].state = state;
    return slot;
}

BUILTIN(F_FileTextOpenRead) {
    const std::string name = StringArg(args, argc, 0);
    RValue_SetReal(&result, -1.0);
    const int32_t slot = TakeTextSlot();
    if (slot < 0) return;
    const std::string path = FoundPath(name);
    // There is no resolved path to report in this case, so the line shows the name the script
    // asked for.
    if (path.empty()) {
        g_DebugConsole->Output(kOpenFailed, name.c_str());
        return;
    }
    RValue_SetReal(&result, OpenTextSlot(slot, path, "rt", kTextReading));
}

BUILTIN(F_FileTextOpenWrite) {
    const std::string name = StringArg(args, argc, 0);
    RValue_SetReal(&result, -1.0);
    const int32_t slot = TakeTextSlot();
    if (slot < 0) return;
    // Writing goes to the save area only, so a bundle file of the same name stays as it is, and
    // FoundPath prefers the new file from then on.
    const std::string path = SavePath(name);
    CreateParentDirectory(path.c_str());
    RValue_SetReal(&result, OpenTextSlot(slot, path, "w", kTextWriting));
}

BUILTIN(F_FileTextOpenAppend) {
    const std::string name = StringArg(args, argc, 0);
    RValue_SetReal(&result, -1.0);
    const int32_t slot = TakeTextSlot();
    if (slot < 0) return;
    const std::string path = SavePath(name);
    if (!path.empty() && !SaveFileExists(name.c_str()) && BundleFileExists(name.c_str())) {
        // Appending to a file of the game's own: the copy in the save area grows instead.
        FileHandle* from = OpenFileHandle(name.c_str(), "rb");
        FileHandle* to = OpenFileHandle(path.c_str(), "wb");
        if (from && to) {
            std::vector<char> bytes(size_t(FileHandleSize(from)));
            const int32_t n = FileHandleRead(bytes.data(), 1, int32_t(bytes.size()), from);
            FileHandleWrite(bytes.data(), 1, n, to);
        }
        CloseFileHandle(from);
        CloseFileHandle(to);
    }
    CreateParentDirectory(path.c_str());
    // The slot is marked as writing although the mode is "a+", so the read builtins refuse it.
    RValue_SetReal(&result, OpenTextSlot(slot, path, "a+", kTextWriting));
}

BUILTIN(F_FileTextOpenFromString) {
    RValue_SetReal(&result, -1.0);
    const int32_t slot = TakeTextSlot();
    if (slot < 0) return;
    // Returning here costs no slot, since the state has not been set yet.
    if (ArgKind(args, argc, 0) != VALUE_STRING) {
        g_DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const char* text = ParamText(args, argc, 0);
    const size_t length = text ? std::strlen(text) : 0;
    s_text[slot].handle = OpenFileHandleOnBytes(text, length, false);
    // CloseTextSlot releases the name with MemFree, so even this fixed name has to be an allocated
    // copy.
    s_text[slot].name = MemCopyText("FileFromString");
    s_text[slot].state = kTextReading;
    RValue_SetReal(&result, slot);
}

BUILTIN(F_FileTextClose) {
    const int32_t slot = ParamI32(args, argc, 0);
    // The range is tested before the slot is touched, which keeps 0, negative numbers and anything
    // from 32 up away from the array.
    if (slot < 1 || slot >= kSlots) {
        RaiseRuntimeError("Trying to close text file that has not been opened.");
        return;
    }
    CloseTextSlot(s_text[slot]);
}

// The handle of a slot open in that state, or null after raising the error.
FileHandle* TextHandle(RValue* args, int argc, int32_t state) {
    const int32_t slot = ParamI32(args, argc, 0);
    // The range test comes first, so the array is not indexed with a bad number. A wrong number, a
    // wrong state and a missing handle all raise the same message for the wanted state.
    if (slot < 1 || slot >= kSlots || s_text[slot].state != state || !s_text[slot].handle) {
        RaiseRuntimeError("%s", state == kTextReading ? kNotOpenForReading : kNotOpenForWriting);
        return nullptr;
    }
    return s_text[slot].handle;
}

BUILTIN(F_FileTextReadString) {
    FileHandle* h = TextHandle(args, argc, kTextReading);
    if (!h) return;
    std::string text;
    for (;;) {
        // Reads up to the line end without taking it. From "ab\n" the first call gives "ab" and
        // steps back onto the '\n', so a second call gives "" until file_text_readln moves past
        // it. A value of 0xFF is left out of the text.
        const int32_t c = FileHandleGetByte(h);
        if (c == '\r' || c == '\n') {
            FileHandleSeek(h, -1, 1);  // the line end stays to be read
            break;
        }
        if (c != 0xFF) text.push_back(char(c));
        if (FileHandleAtEnd(h)) break;
    }
    SetText(result, text.c_str());
}

BUILTIN(F_FileTextReadReal) {
    FileHandle* h = TextHandle(args, argc, kTextReading);
    if (!h) return;
    // Gives the answer 0 when the reader stores nothing.
    double value = 0.0;
    FileHandleReadReal(h, &value);
    RValue_SetReal(&result, value);
}

BUILTIN(F_FileTextReadln) {
    FileHandle* h = TextHandle(args, argc, kTextReading);
    if (!h) return;
    std::string text;
    for (;;) {
        // Here the line end is taken and kept in the text: "ab\n" comes back whole and the next
        // read starts on the following line. Only '\n' ends the loop, so a "\r\n" ending leaves
        // both characters in the result.
        const int32_t c = FileHandleGetByte(h);
        text.push_back(char(c));
        if (FileHandleAtEnd(h) || c == '\n') break;
    }
    SetText(result, text.c_str());
}

BUILTIN(F_FileTextEof) {
    FileHandle* h = TextHandle(args, argc, kTextReading);
    // When TextHandle has raised its error the result is left alone, so no false "not at the end"
    // is handed out.
    if (h) RValue_SetReal(&result, FileHandleAtEnd(h) ? 1.0 : 0.0);
}

BUILTIN(F_FileTextEoln) {
    FileHandle* h = TextHandle(args, argc, kTextReading);
    if (h) RValue_SetReal(&result, FileHandleAtLineEnd(h) ? 1.0 : 0.0);
}

BUILTIN(F_FileTextWriteString) {
    FileHandle* h = TextHandle(args, argc, kTextWriting);
    if (!h) return;
    FileHandleWriteText(h, ParamText(args, argc, 1));
}

BUILTIN(F_FileTextWriteReal) {
    FileHandle* h = TextHandle(args, argc, kTextWriting);
    if (!h) return;
    // The space after the number keeps two written in a row apart. "%g" keeps six significant
    // digits, so 1234567 is written as "1.23457e+06 ".
    FileHandleWriteText(h, FormatNumber("%g ", ParamReal(args, argc, 1)).c_str());
}

BUILTIN(F_FileTextWriteln) {
    FileHandle* h = TextHandle(args, argc, kTextWriting);
    if (h) FileHandleWriteText(h, "\n");
}

// ---- binary files ------------------------------------------------------------------------------

void ClearBinarySlot(int32_t slot) {
    // Clears everything but the mode, which the next successful open sets again. The shutdown runs
    // this on each slot, open or not.
    CloseFileHandle(s_binary[slot].handle);
    s_binary[slot].handle = nullptr;
    MemFree(s_binary[slot].path);
    s_binary[slot].path = nullptr;
    s_binaryUsed[slot] = 0;
}

BUILTIN(F_FileBinOpen) {
    const std::string name = StringArg(args, argc, 0);
    const int32_t mode = ParamI32(args, argc, 1);
    RValue_SetReal(&result, -1.0);
    int32_t slot = 1;
    while (slot < kSlots && s_binaryUsed[slot]) ++slot;
    // The search stops at the first unused slot from 1 up, so reaching kSlots means that all 31
    // are in use.
    if (slot >= kSlots) {
        RaiseRuntimeError("%s", kNoSlotLeft);
        return;
    }
    std::string path = FoundPath(name);
    // A name found in neither area is placed in the save area, where a new file may be created.
    if (path.empty()) path = SavePath(name);
    // An earlier open that failed in this slot may have left its path behind, as the flag stayed 0
    // and nothing cleared it.
    MemFree(s_binary[slot].path);
    s_binary[slot].path = MemCopyText(path.c_str());
    const char* open = mode == 0 ? "rb" : mode == 1 ? "wb" : "rw";
    // Mode 0 only reads, so a missing file must not leave new directories behind.
    if (mode != 0) CreateParentDirectory(path.c_str());
    FileHandle* handle = path.empty() ? nullptr : OpenFileHandle(path.c_str(), open);
    if (!handle) {
        g_DebugConsole->Output("Error opening binary file %s\n", name.c_str());
        return;
    }
    s_binary[slot].handle = handle;
    s_binary[slot].mode = mode;
    s_binaryUsed[slot] = 1;
    RValue_SetReal(&result, slot);
}

// The slot number of an open binary slot, or -1 after raising the message.
int32_t BinarySlotArg(RValue* args, int argc, const char* message) {
    // The caller supplies the message, so a bad number is reported in terms of the operation that
    // was tried.
    const int32_t slot = ParamI32(args, argc, 0);
    if (slot < 1 || slot >= kSlots || !s_binaryUsed[slot]) {
        RaiseRuntimeError("%s", message);
        return -1;
    }
    return slot;
}

BUILTIN(F_FileBinRewrite) {
    const int32_t slot = BinarySlotArg(args, argc, "Trying to rewrite unopened file.");
    if (slot < 0) return;
    BinarySlot& s = s_binary[slot];
    CloseFileHandle(s.handle);
    s.handle = OpenFileHandle(s.path, "wb+");
    FileHandleSeek(s.handle, 0, 0);
    // The slot becomes write-only whatever mode it was opened with: from here file_bin_write_byte
    // works and file_bin_read_byte raises.
    s.mode = 1;
}

BUILTIN(F_FileBinClose) {
    const int32_t slot = BinarySlotArg(args, argc, "Trying to close unopened file.");
    if (slot >= 0) ClearBinarySlot(slot);
}

BUILTIN(F_FileBinPosition) {
    const int32_t slot = BinarySlotArg(args, argc, kBinaryNotOpen);
    if (slot >= 0) RValue_SetReal(&result, FileHandleTell(s_binary[slot].handle));
}

BUILTIN(F_FileBinSize) {
    const int32_t slot = BinarySlotArg(args, argc, kBinaryNotOpen);
    if (slot >= 0) RValue_SetReal(&result, FileHandleSize(s_binary[slot].handle));
}

BUILTIN(F_FileBinSeek) {
    const int32_t slot = BinarySlotArg(args, argc, kBinaryNotOpen);
    // The last argument 0 counts the offset from the start of the file, whereas
    // file_text_read_string passes 1 to move from the current position.
    if (slot >= 0) FileHandleSeek(s_binary[slot].handle, ParamI32(args, argc, 1), 0);
}

BUILTIN(F_FileBinReadByte) {
    const int32_t slot = BinarySlotArg(args, argc, kBinaryNotOpen);
    if (slot < 0) return;
    RValue_SetReal(&result, 0.0);
    const BinarySlot& s = s_binary[slot];
    uint8_t byte = 0;
    // A slot in mode 1 is not readable. Reading at the end of the file returns no byte, which
    // raises the same error, so a script should compare position and size first.
    const bool readable = s.handle && s.path && (s.mode == 0 || s.mode == 2);
    if (!readable || FileHandleRead(&byte, 1, 1, s.handle) != 1) {
        RaiseRuntimeError("Error reading byte.");
        return;
    }
    RValue_SetReal(&result, byte);
}

BUILTIN(F_FileBinWriteByte) {
    const int32_t slot = BinarySlotArg(args, argc, kBinaryNotOpen);
    if (slot < 0) return;
    const BinarySlot& s = s_binary[slot];
    // Only the low eight bits are written: 256 gives 0, 257 gives 1 and -1 gives 255.
    const uint8_t byte = uint8_t(ParamI32(args, argc, 1) & 0xFF);
    // In mode 0 the byte is dropped without an error, unlike a read in the wrong mode.
    if (s.mode == 1 || s.mode == 2) FileHandleWrite(&byte, 1, 1, s.handle);
}

// ---- INI files ----------------------------------------------------------------------------------

// Flushes (writing a changed file) and frees the current INI; its text, or "" without one.
std::string CloseCurrentIni() {
    if (!s_ini) return "";
    int32_t length = 0;
    // The flush has to run before IniFile_Free, since it needs the contents. The text it returns
    // is a separate allocation, copied by its length and freed here.
    char* text = IniFile_Flush(s_ini, &length);
    std::string out = text ? std::string(text, size_t(length)) : std::string();
    MemFree(text);
    IniFile_Free(s_ini);
    // IniFile_Free is for the contents and delete for the object itself. Clearing the pointer
    // makes later ini builtins raise their error instead of using freed memory.
    delete s_ini;
    s_ini = nullptr;
    return out;
}

IniFile* NewCurrentIni() {
    // Opening an INI while another is current flushes the old one first, so its changes are kept.
    CloseCurrentIni();
    s_ini = new IniFile;
    IniFile_Init(s_ini);
    return s_ini;
}

BUILTIN(F_IniOpen) {
    const std::string name = StringArg(args, argc, 0);
    // An empty name leaves the current INI open and unchanged.
    if (name.empty()) return;
    IniFile_Open(NewCurrentIni(), name.c_str(), false);
}

BUILTIN(F_IniOpenFromString) {
    const std::string text = StringArg(args, argc, 0);
    // Unlike ini_open, an empty text is accepted: it closes the current INI and starts a new one.
    IniFile_ParseString(NewCurrentIni(), text.c_str());
}

// The closing text is the answer, which lets a script that used ini_open_from_string get its
// edited INI back. With no INI open the answer is "".
BUILTIN(F_IniClose) { SetText(result, CloseCurrentIni().c_str()); }

BUILTIN(F_IniReadString) {
    const std::string section = StringArg(args, argc, 0);
    const std::string key = StringArg(args, argc, 1);
    if (!s_ini) {
        RaiseRuntimeError("%s", kIniRead);
        return;
    }
    // The third argument is read only when the key is missing, so a key that exists with an empty
    // value gives that value and not the default.
    if (IniKey* k = IniFile_FindKey(s_ini, section.c_str(), key.c_str())) {
        RValue_SetString(&result, k->value);
        return;
    }
    SetText(result, StringArg(args, argc, 2).c_str());
}

BUILTIN(F_IniReadReal) {
    const std::string section = StringArg(args, argc, 0);
    const std::string key = StringArg(args, argc, 1);
    // The default goes in first and stays there when the key is missing.
    RValue_SetReal(&result, ParamReal(args, argc, 2));
    if (!s_ini) {
        RaiseRuntimeError("%s", kIniRead);
        return;
    }
    // A key that exists always replaces the default. Parsing stops at the first character that
    // does not fit, so "3.5abc" gives 3.5 and a text with no number gives 0. The C locale matches
    // the point FormatNumber writes.
    if (IniKey* k = IniFile_FindKey(s_ini, section.c_str(), key.c_str()))
        RValue_SetReal(&result, strtod_l(k->value, nullptr, CLocale()));
}

// Strings and reals both arrive here as text, which is why ini_read_real has to parse what it
// finds.
void WriteIniValue(const std::string& section, const std::string& key, const char* value) {
    if (!s_ini) {
        RaiseRuntimeError("%s", kIniWrite);
        return;
    }
    IniFile_WriteString(s_ini, section.c_str(), key.c_str(), value);
}

BUILTIN(F_IniWriteString) {
    const std::string section = StringArg(args, argc, 0);
    const std::string key = StringArg(args, argc, 1);
    const std::string value = StringArg(args, argc, 2);
    WriteIniValue(section, key, value.c_str());
}

// "%f" writes six decimals, so 0.1234567 is stored as "0.123457".
BUILTIN(F_IniWriteReal) {
    const std::string section = StringArg(args, argc, 0);
    const std::string key = StringArg(args, argc, 1);
    // A huge value keeps every digit of its fixed form.
    WriteIniValue(section, key, FormatNumber("%f", ParamReal(args, argc, 2)).c_str());
}

BUILTIN(F_IniKeyExists) {
    const std::string section = StringArg(args, argc, 0);
    const std::string key = StringArg(args, argc, 1);
    if (!s_ini) {
        RaiseRuntimeError("%s", kIniRead);
        return;
    }
    // Only the presence of the key counts; its value is not looked at.
    RValue_SetReal(&result, IniFile_FindKey(s_ini, section.c_str(), key.c_str()) ? 1.0 : 0.0);
}

BUILTIN(F_IniSectionExists) {
    const std::string section = StringArg(args, argc, 0);
    if (!s_ini) {
        RaiseRuntimeError("%s", kIniRead);
        return;
    }
    RValue_SetReal(&result, IniFile_FindSection(s_ini, section.c_str()) ? 1.0 : 0.0);
}

BUILTIN(F_IniKeyDelete) {
    const std::string section = StringArg(args, argc, 0);
    const std::string key = StringArg(args, argc, 1);
    if (!s_ini) {
        RaiseRuntimeError("%s", kIniChange);
        return;
    }
    IniFile_DeleteKey(s_ini, section.c_str(), key.c_str());
}

BUILTIN(F_IniSectionDelete) {
    const std::string section = StringArg(args, argc, 0);
    if (!s_ini) {
        RaiseRuntimeError("%s", kIniChange);
        return;
    }
    IniFile_DeleteSection(s_ini, section.c_str());
}

// ---- files, directories, names and parameters --------------------------------------------------

BUILTIN(F_FileExists) {
    const std::string name = StringArg(args, argc, 0);
    // Either area will do. The order makes no difference to the answer, only to which lookup is
    // made first.
    const bool found = BundleFileExists(name.c_str()) || SaveFileExists(name.c_str());
    RValue_SetReal(&result, found ? 1.0 : 0.0);
}

BUILTIN(F_FileDelete) {
    const std::string name = StringArg(args, argc, 0);
    // Stays 0 when the file is missing or exists only in the bundle area.
    RValue_SetReal(&result, 0.0);
    // Only the save area's files: the game's own files are never deleted.
    if (SaveFileExists(name.c_str())) RValue_SetReal(&result, DeleteSaveFile(name.c_str()) ? 1.0 : 0.0);
}

BUILTIN(F_FileRename) {
    const std::string from = StringArg(args, argc, 0);
    const std::string to = StringArg(args, argc, 1);
    // Only a file of the save area can be renamed. For any other the result is left as it came in.
    if (!SaveFileExists(from.c_str())) return;
    const std::string fromPath = SavePath(from);
    const std::string toPath = SavePath(to);
    const bool done = !toPath.empty() && FileArea_Rename(fromPath.c_str(), toPath.c_str());
    RValue_SetReal(&result, done ? 1.0 : 0.0);
}

BUILTIN(F_FileCopy) {
    const std::string source = StringArg(args, argc, 0);
    const std::string destination = StringArg(args, argc, 1);
    // This builtin answers 0 for success and -1 for failure, unlike file_delete and file_rename,
    // which answer 1 and 0.
    RValue_SetReal(&result, -1.0);
    const std::string from = FoundPath(source);
    const std::string to = SavePath(destination);
    CreateParentDirectory(to.c_str());
    // The whole source is read before the destination opens, so copying a file onto itself keeps it.
    uint32_t size = 0;
    char* bytes = from.empty() ? nullptr : ReadWholeFile(from.c_str(), &size);
    // The second try takes the script's own name, not a resolved path. It covers a source that
    // FoundPath did not find as well as one that could not be read.
    if (!bytes) bytes = ReadBundleFile(source.c_str(), &size);
    if (!bytes) {
        g_DebugConsole->Output("Unable to open source file %s\n", source.c_str());
        return;
    }
    // The copy replaces the destination in one step: a copy that fails part way keeps the old one.
    const bool whole = !to.empty() && ReplaceWholeFile(to.c_str(), bytes, size);
    MemFree(bytes);
    if (!whole) {
        g_DebugConsole->Output("Unable to open destination file %s\n", destination.c_str());
        return;
    }
    RValue_SetReal(&result, 0.0);
}

BUILTIN(F_FileAttributes) {
    const std::string path = FoundPath(StringArg(args, argc, 0));
    const int32_t bits = path.empty() ? -1 : File_Attributes(path.c_str());
    // The mask keeps five bits, so 0x93 comes back as 0x13. A missing file gives 0, the same
    // answer as a file with none of these bits set. The row asks for two arguments, but only the
    // first is read.
    RValue_SetReal(&result, bits < 0 ? 0.0 : double(bits & 0x37));
}

// Carries the script's mask through the untyped user pointer of FileArea_FindMatching to
// KeepFound.
struct FindFilter {
    int32_t mask;
};

void KeepFound(const char* name, int32_t attributes, void* user) {
    const int32_t m = static_cast<FindFilter*>(user)->mask;
    const int32_t a = attributes & 0x37;
    // An entry with bit 16 is kept only if the mask has bit 16. Any other is kept when the mask
    // has no bit besides 16, or when it shares a bit with the mask. Mask 0 keeps attributes 0 and
    // drops 16, mask 16 keeps both, and mask 2 keeps 2 but drops 0 and 1.
    const bool keep = (a & 16) ? (m & 16) != 0 : ((m & ~16) == 0 || (a & m) != 0);
    if (!keep) return;
    // A file present in both areas is listed once. The comparison is exact, so names that differ
    // only in case are both kept.
    for (const std::string& have : s_find.names) {
        if (have == name) return;
    }
    s_find.names.emplace_back(name);
}

BUILTIN(F_FileFindFirst) {
    const std::string mask = StringArg(args, argc, 0);
    RValue_SetString(&result, "");
    // Cleared before the search, so a search without a match ends the old walk and file_find_next
    // then answers "".
    s_find.active = false;
    FindFilter filter{TruncateToInt32(ParamReal(args, argc, 1))};
    s_find.names.clear();
    s_find.index = 0;
    // The save area is searched first, so its names come before those found only in the bundle
    // area.
    for (const std::string& resolved : {SavePath(mask), BundlePath(mask)}) {
        if (!resolved.empty()) FileArea_FindMatching(resolved.c_str(), KeepFound, &filter);
    }
    if (s_find.names.empty()) return;
    s_find.active = true;
    // The first name is handed out here with the index still 0, so file_find_next has to step
    // before it reads.
    SetText(result, s_find.names[0].c_str());
}

BUILTIN(F_FileFindNext) {
    RValue_SetString(&result, "");
    if (!s_find.active) return;
    // The index stops at the number of names. With "a" and "b" found, the first call moves to 1
    // and gives "b", the second moves to 2 and gives "", and later calls stay at 2.
    if (s_find.index < s_find.names.size()) ++s_find.index;
    if (s_find.index < s_find.names.size()) SetText(result, s_find.names[s_find.index].c_str());
}

BUILTIN(F_FileFindClose) {
    s_find.names.clear();
    s_find.index = 0;
    s_find.active = false;
}

BUILTIN(F_DirectoryCreate) {
    const std::string path = SavePath(StringArg(args, argc, 0));
    // Directories are created in the save area only; a name that does not resolve there answers 0.
    RValue_SetReal(&result, !path.empty() && FileArea_CreateDirectory(path.c_str()) ? 1.0 : 0.0);
}

// A directory of the save area whose path below the save root passes through no symbolic link,
// so deleting it cannot reach outside.
bool DeletableSaveDirectory(const std::string& path) {
    std::string root = FileAreas_SaveRoot();
    if (path.empty() || root.empty() || path.compare(0, root.size(), root) != 0) return false;
    struct stat st;
    for (size_t at = root.size(); at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '/') continue;
        const std::string prefix = path.substr(0, at);
        if (prefix.size() < root.size()) continue;
        // lstat looks at the link itself and not at its target, which stat would follow. A part of
        // the path that does not exist also ends the check with false.
        if (lstat(prefix.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return false;
    }
    // The loop ends with the prefix that is the whole path, so st now describes the path itself. A
    // plain file is refused here.
    return S_ISDIR(st.st_mode);
}

BUILTIN(F_DirectoryDestroy) {
    const std::string path = SavePath(StringArg(args, argc, 0));
    // A refused path is skipped without an error or an answer, so a script has to ask
    // directory_exists to learn the outcome.
    if (DeletableSaveDirectory(path)) FileArea_DeleteDirectory(path.c_str());
}

BUILTIN(F_DirectoryExists) {
    const std::string name = StringArg(args, argc, 0);
    const std::string save = SavePath(name);
    bool found = !save.empty() && FileArea_DirectoryExists(save.c_str());
    if (!found) {
        // The bundle area is resolved only when the save area has no such directory.
        const std::string bundle = BundlePath(name);
        found = !bundle.empty() && FileArea_DirectoryExists(bundle.c_str());
    }
    RValue_SetReal(&result, found ? 1.0 : 0.0);
}

inline bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// A text made by a path helper, taken over and freed.
std::string Taken(char* text) {
    // A null from the helper becomes "", so callers need no check of their own. The helper's text
    // must not be used after this.
    std::string out = text ? text : "";
    MemFree(text);
    return out;
}

// The resolved path's part before its last separator, for a bare name found in an area.
std::string FoundDirectory(const std::string& name) {
    const std::string path = FoundPath(name);
    // For "/save/data/a.txt" the cut is at 10 and the answer is "/save/data". A name found in
    // neither area has an empty path, so there is no separator and the answer is "".
    const size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? "" : path.substr(0, cut);
}

BUILTIN(F_FilenameName) {
    SetText(result, Taken(Path_GetName(StringArg(args, argc, 0).c_str())).c_str());
}

BUILTIN(F_FilenamePath) {
    const std::string path = StringArg(args, argc, 0);
    std::string out = Taken(Path_GetDirectory(path.c_str(), true));
    if (out.empty()) {
        // A bare name carries no directory, so the one where the file is found stands in. The
        // separator is added to that so a name can be appended to the answer directly.
        out = FoundDirectory(path);
        if (!out.empty() && !IsSeparator(out.back())) out.push_back('/');
    }
    SetText(result, out.c_str());
}

BUILTIN(F_FilenameDir) {
    const std::string path = StringArg(args, argc, 0);
    std::string out = Taken(Path_GetDirectory(path.c_str(), false));
    if (out.empty()) out = FoundDirectory(path);
    // A lone "/" is kept, because removing it would turn the root into an empty path.
    if (out.size() >= 2 && IsSeparator(out.back())) out.pop_back();
    SetText(result, out.c_str());
}

BUILTIN(F_FilenameDrive) {
    SetText(result, Taken(Path_GetDrive(StringArg(args, argc, 0).c_str())).c_str());
}

BUILTIN(F_FilenameExt) {
    SetText(result, Taken(Path_GetExtension(StringArg(args, argc, 0).c_str())).c_str());
}

BUILTIN(F_FilenameChangeExt) {
    const std::string path = StringArg(args, argc, 0);
    const std::string extension = StringArg(args, argc, 1);
    const size_t dot = path.rfind('.');
    if (dot != std::string::npos) {
        SetText(result, (path.substr(0, dot) + extension).c_str());
    } else if (!extension.empty() && extension[0] != '.') {
        // The script left out the dot, so it is put in: "notes" with "txt" gives "notes.txt".
        SetText(result, (path + "." + extension).c_str());
    } else {
        // Either the extension brings its own dot or it is empty: "notes" with ".txt" gives
        // "notes.txt", and with "" it stays "notes".
        SetText(result, (path + extension).c_str());
    }
}

BUILTIN(F_ParameterCount) {
    RValue_SetReal(&result, ParameterCount());
}

BUILTIN(F_ParameterString) {
    // An index without a parameter may give null, which the script sees as "".
    const char* text = ParameterString(ParamI32(args, argc, 0));
    RValue_SetString(&result, text ? text : "");
}

BUILTIN(F_EnvironmentGetVariable) {
    SetText(result, Taken(Env_GetVariable(StringArg(args, argc, 0).c_str())).c_str());
}

BUILTIN(F_ZipUnzip) {
    const std::string archive = StringArg(args, argc, 0);
    const std::string folder = StringArg(args, argc, 1);
    RValue_SetReal(&result, double(Command_ZipUnzip(archive.c_str(), folder.c_str(), 0, 0, nullptr)));
}

BUILTIN(F_LoadCsv) {
    RValue_SetReal(&result, -1.0);
    // The kind is tested before the text is read, so a number raises an error instead of being
    // taken as a file name.
    if (ArgKind(args, argc, 0) != VALUE_STRING) {
        RaiseRuntimeError("load_csv - parameter should be a filename");
        return;
    }
    RValue_SetReal(&result, LoadCsvToGrid(ParamText(args, argc, 0)));
}

const BuiltinRow kTextAndBinaryRows[] = {
    {"file_text_open_read", F_FileTextOpenRead, 1},
    {"file_text_open_write", F_FileTextOpenWrite, 1},
    {"file_text_open_append", F_FileTextOpenAppend, 1},
    {"file_text_open_from_string", F_FileTextOpenFromString, 1},
    {"file_text_close", F_FileTextClose, 1},
    {"file_text_read_string", F_FileTextReadString, 1},
    {"file_text_read_real", F_FileTextReadReal, 1},
    {"file_text_readln", F_FileTextReadln, 1},
    {"file_text_eof", F_FileTextEof, 1},
    {"file_text_eoln", F_FileTextEoln, 1},
    {"file_text_write_string", F_FileTextWriteString, 2},
    {"file_text_write_real", F_FileTextWriteReal, 2},
    {"file_text_writeln", F_FileTextWriteln, 1},
    {"file_bin_open", F_FileBinOpen, 2},
    {"file_bin_rewrite", F_FileBinRewrite, 1},
    {"file_bin_close", F_FileBinClose, 1},
    {"file_bin_position", F_FileBinPosition, 1},
    {"file_bin_size", F_FileBinSize, 1},
    {"file_bin_seek", F_FileBinSeek, 2},
    {"file_bin_read_byte", F_FileBinReadByte, 1},
    {"file_bin_write_byte", F_FileBinWriteByte, 2},
};

const BuiltinRow kIniRows[] = {
    {"ini_open", F_IniOpen, 1},
    {"ini_open_from_string", F_IniOpenFromString, 1},
    {"ini_close", F_IniClose, 0},
    {"ini_read_string", F_IniReadString, 3},
    {"ini_read_real", F_IniReadReal, 3},
    {"ini_write_string", F_IniWriteString, 3},
    {"ini_write_real", F_IniWriteReal, 3},
    {"ini_key_exists", F_IniKeyExists, 2},
    {"ini_section_exists", F_IniSectionExists, 1},
    {"ini_key_delete", F_IniKeyDelete, 2},
    {"ini_section_delete", F_IniSectionDelete, 1},
};

const BuiltinRow kFileSystemRows[] = {
    {"file_exists", F_FileExists, 1},
    {"file_delete", F_FileDelete, 1},
    {"file_rename", F_FileRename, 2},
    {"file_copy", F_FileCopy, 2},
    {"file_attributes", F_FileAttributes, 2},
    {"file_find_first", F_FileFindFirst, 2},
    {"file_find_next", F_FileFindNext, 0},
    {"file_find_close", F_FileFindClose, 0},
    {"directory_create", F_DirectoryCreate, 1},
    {"directory_destroy", F_DirectoryDestroy, 1},
    {"directory_exists", F_DirectoryExists, 1},
    {"filename_name", F_FilenameName, 1},
    {"filename_path", F_FilenamePath, 1},
    {"filename_dir", F_FilenameDir, 1},
    {"filename_drive", F_FilenameDrive, 1},
    {"filename_ext", F_FilenameExt, 1},
    {"filename_change_ext", F_FilenameChangeExt, 2},
    {"parameter_count", F_ParameterCount, 0},
    {"parameter_string", F_ParameterString, 1},
    {"environment_get_variable", F_EnvironmentGetVariable, 1},
    {"zip_unzip", F_ZipUnzip, 2},
    {"load_csv", F_LoadCsv, 1},
};

}  // namespace

void Builtins_RegisterFile() {
    // The slots are blanked without closing or freeing what they hold, so this has to run before a
    // script opens its first file. Running it later would lose open handles and their names.
    for (int32_t i = 0; i < kSlots; ++i) {
        s_binary[i] = BinarySlot{};
        s_binaryUsed[i] = 0;
        s_text[i] = TextSlot{};
    }
    RegisterRows(kTextAndBinaryRows);
    RegisterRows(kIniRows);
    Builtins_RegisterJson();
    Builtins_RegisterHttp();
    RegisterRows(kFileSystemRows);
}

void FileFunctions_Shutdown() {
    // Closing does not look at the state or the flag, so names and paths left behind by failed
    // opens are freed as well. Slot 0 is included although it is not handed out.
    for (int32_t i = 0; i < kSlots; ++i) {
        ClearBinarySlot(i);
        CloseTextSlot(s_text[i]);
    }
    // An INI the scripts left open is flushed here, so its changes are not lost at exit.
    CloseCurrentIni();
    // Transfers still running are stopped first (their workers take the lock while they start).
    Http_Shutdown();
    // Held to the end of the function, so freeing the finished requests and clearing the list head
    // happen under one lock.
    MutexLock guard(HttpMutex());
    // The events no stage delivered go with their payloads (the stopped and waiting HTTP requests
    // among them); what is left may still be a worker's or a producer's, so it is only let go of.
    AsyncRequest_FreeFinished();
    g_pHttpHead = nullptr;
}
