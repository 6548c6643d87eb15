// INI texts held in memory: a lenient parser of sections and key-value lines, lookups, changes,
// and a writer that always produces the same regular layout into the save area. Sections and
// keys are kept newest first, so a name given twice is found with its last value while every
// occurrence is written back. Names compare byte-exactly. Comments are not kept.
// An object is single-owner; nothing here locks.
#pragma once

#include <cstdint>

struct IniKey {
    IniKey* next;
    char* name;
    char* value;
};

struct IniSection {
    IniSection* next;
    IniKey* keys;  // newest first
    char* name;
};

struct IniFile {
    char* path;  // as given, resolved at each read and write; null for an object made from a string
    int32_t textLength;
    IniSection* sections;  // newest first
    int32_t cursor;
    char* text;  // only while parsing
    int32_t lineCount;
    uint8_t dirty;
};

// An empty object without a path.
void IniFile_Init(IniFile* ini);
// Copies the path and parses the file from the save area, else the bundle area. The object is
// usable when neither has the file. The read flag changes nothing.
void IniFile_Open(IniFile* ini, const char* path, bool read);
// Takes a copy of the text and parses it.
void IniFile_ParseString(IniFile* ini, const char* text);
// Loads the file when the object holds no text (false when neither area has it), parses, and
// frees the text.
bool IniFile_Parse(IniFile* ini);

IniSection* IniFile_FindSection(IniFile* ini, const char* section);
// The key within the first section of that name only.
IniKey* IniFile_FindKey(IniFile* ini, const char* section, const char* key);
const char* IniFile_ReadString(IniFile* ini, const char* section, const char* key, const char* defaultValue);
int32_t IniFile_ReadInt(IniFile* ini, const char* section, const char* key, int32_t defaultValue);
// Section "SYSTEM_COMMAND" is a command channel: key "INI_FILE_FLUSH" with value "NOW" writes
// the file at once; nothing in that section is stored. False when section or key is null.
bool IniFile_WriteString(IniFile* ini, const char* section, const char* key, const char* value);
bool IniFile_DeleteKey(IniFile* ini, const char* section, const char* key);
bool IniFile_DeleteSection(IniFile* ini, const char* section);
// Builds the text, writes it to the save area when the object has changed and has a path,
// clears the changed mark and returns the text (a new MemAlloc'd block; `length` optional).
char* IniFile_Flush(IniFile* ini, int32_t* length = nullptr);
void IniFile_Free(IniFile* ini);

// Replaces *out (freed first) by a copy of the text without the leading and trailing bytes
// whose signed value is 32 or less (blanks, controls and UTF-8 bytes 0x80-0xFF); null gives null.
void TrimCopyString(char** out, const char* text);
