// Debug line information: from a bytecode position to a source line. A code entry's line table
// (8-byte entries {bytecode offset, character position}, ascending by offset) gives a character
// position in the entry's source text; the per-text SourceLines table turns that into a line
// number and the file name of the latest "#line " directive. Both come from the optional
// debug-information file (".kqdebug"), read whole by the game loader and registered here.
// Invariants: a SourceLines table is built once per text address and kept for the run; the
// source line buffer is overwritten by every request. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

class VMBuffer;

// ---- the debug-information file ----
// Registers the file's bytes (kept by the caller for the run). A file that is not a well-formed
// FORM, or whose chunks do not fit, is ignored: false, and no entry has line table or text.
bool DebugFile_Set(const uint8_t* bytes, size_t size);
// Forgets the file, and the line tables built of texts (a later file may put other texts at the
// same addresses).
void DebugFile_Clear();
bool DebugFile_Present();
// The line-table record of a code entry: pointer to its count words (after the leading count),
// with the count in *words; null when the file has none for the index.
const uint8_t* DebugFile_GetLineRecord(uint32_t codeIndex, uint32_t* words);
// The entry's source text, or null.
const char* DebugFile_GetSourceText(uint32_t codeIndex);
// The whole file as it was loaded (null and 0 without one).
const uint8_t* DebugFile_Bytes(size_t* size);
// Entry j of the file's instance table ("INST": a count, then one offset per entry; an entry's
// first word is the offset of its name): the name, or null when the table has no such entry or
// an offset leaves the file.
const char* DebugFile_InstanceName(uint32_t j);

// ---- line lookups ----
struct LineTableEntry {
    int32_t codeOffset;
    int32_t sourcePosition;  // code points from the start of the entry's source text
};

struct SourceLineEntry {
    int32_t index;       // character index (of the newline that starts the line; 0 for line 1)
    int32_t line;
    char* fileName;      // "#line " name in force, or null
};

struct SourceLines {
    int32_t lineCount;
    int64_t byteLength;
    SourceLineEntry* entries;  // lineCount + 1
};

const LineTableEntry* DebugInfo_FindEntry(const VMBuffer* lineTable, int32_t codeOffset);
// -1 for a null entry or a position outside the text; *fileName gets a new copy (DuplicateString)
// when the line has a directive name.
int32_t DebugInfo_GetLine(const LineTableEntry* entry, const char* sourceText, char** fileName = nullptr);
const char* DebugInfo_GetSourceLine(const LineTableEntry* entry, const char* sourceText);
// A new table for the text (the cache keeps the ones the lookups build).
SourceLines* SourceLines_Build(const char* text);
void SourceLines_Free(SourceLines* lines);
// The cached table of a text, built on first request.
const SourceLines* SourceLines_Get(const char* text);
int32_t SourceLinesCache_Count();

// The line walk steps over characters with the UTF-8 helpers of platform/Utf8.h.
#include "platform/Utf8.h"
