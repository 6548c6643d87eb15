// The text form of every container: the upper-case hexadecimal of a little-endian byte stream
// that starts with a format id (stack 103, queue 203, list 303, map 403, priority 503, grid
// 603). Each family writes its current id and reads it and two older ones, whose value records
// differ (the id's last digit: 3 current, 2 row arrays, 1 early); a legacy flag reads every
// record as a string. Maps also read the old colon-separated form.
//
// The text is outside input: a reader parses the whole text before it touches the container,
// so a text that is rejected (foreign id, a count or size larger than the bytes could hold,
// arrays nested too deeply) leaves the container as it was and answers false. A text that is
// merely cut short reads zeros for what is missing.
#pragma once

#include <cstdint>

#include "runtime/RValue.h"

class CStream;
class CDS_Stack;
class CDS_Queue;
class CDS_List;
class CDS_Map;
class CDS_Priority;
class CDS_Grid;

enum DsValueLayout : int32_t { kDsLayoutLegacy = 0, kDsLayoutEarly = 1, kDsLayoutRows = 2, kDsLayoutCurrent = 3 };

// Arrays nested deeper than this are neither written (the writer raises a runtime error) nor read
// (the text is rejected): a cycle of arrays or a hostile text cannot exhaust the stack.
inline constexpr int32_t kDsMaxArrayDepth = 64;

// One value record in the current layout. False after the runtime error when an array lies
// deeper than the bound (the stream then holds part of the record).
bool WriteValue(CStream* stream, const RValue* value);

// Texts of the containers; each a new MemAlloc text the caller frees. An array nested deeper than
// the bound raises a runtime error; when that returns (errors suppressed) the answer is null.
char* DsStack_WriteToString(const CDS_Stack* stack);
char* DsQueue_WriteToString(const CDS_Queue* queue);
char* DsList_WriteToString(const CDS_List* list);
char* DsMap_WriteToString(const CDS_Map* map);
char* DsPriority_WriteToString(const CDS_Priority* priority);
char* DsGrid_WriteToString(const CDS_Grid* grid);

// Readers: true when the text was taken. The map reader empties the map first, whatever follows.
bool DsStack_ReadFromString(CDS_Stack* stack, const char* text, bool legacy);
bool DsQueue_ReadFromString(CDS_Queue* queue, const char* text, bool legacy);
bool DsList_ReadFromString(CDS_List* list, const char* text, bool legacy);
bool DsMap_ReadFromString(CDS_Map* map, const char* text);
bool DsPriority_ReadFromString(CDS_Priority* priority, const char* text, bool legacy);
bool DsGrid_ReadFromString(CDS_Grid* grid, const char* text, bool legacy);
