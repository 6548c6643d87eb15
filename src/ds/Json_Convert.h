// Conversions between script values, maps and lists and JSON: values to json-c trees (maps and
// lists reached through nesting marks included), JSON scalars back to values, maps to JSON text
// and JSON text to new maps with marked nested maps and lists. JSON text comes from outside (files,
// buffers, scripts): parsing keeps json-c's nesting limit, rejects bad UTF-8 and integers too large
// for 64 bits; writing stops with the runtime error "Stack overflow" where the data is nested
// deeper than the thread's stack carries, so nothing reaches the C stack's end. Every
// conversion that touches maps or lists holds "DsMutex"; the recursion guard (the containers
// already written by the current conversion) lives under that lock. json-c stays out of this
// header: trees are passed as opaque pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/RValue.h"

class CInstance;

struct json_object;
class CDS_Map;

// ---- parsing ----
// Parses the whole text: `length` bytes followed by a zero byte, which is handed to the tokener
// too, so that a value at the very end completes. The tree, or null with the error set: json-c's
// description, or "number out of range". `stopOffset` (may be null) gets the byte offset at which
// the tokener stopped.
struct JsonParseResult {
    json_object* tree = nullptr;  // the caller releases it with JsonRelease
    bool ok = false;
    size_t stopOffset = 0;
    const char* error = nullptr;
};
JsonParseResult JsonParse(const char* text, size_t length);
// Lets go of a tree (null: nothing) without recursion, however deep it is.
void JsonRelease(json_object* tree);

// ---- values ----
// A new tree for the value, null for one that has no JSON form (printed "null"). An outermost
// call starts the recursion guard empty.
json_object* JsonFromValue(const RValue* value);
// A null, boolean, number or string node (or none) as a value; objects and arrays leave out as it
// was. Numbers that the tree holds as integers are read whole (64 bits).
void JsonScalarToValue(json_object* node, RValue* out);

// The script value of any node: an object becomes a new struct (class "___struct___") with one
// member per member in order, an array a new array of the converted elements, anything else as
// JsonScalarToValue gives it. The previous contents of `out` are released.
void ValueFromJson(RValue* out, json_object* node);

// What a text's values are made as: the object runtime's (JSON.parse: objects of class "Object"
// with enumerable, configurable and writable members, Array objects) or the script's (json_parse:
// structs as ValueFromJson makes them, arrays).
enum class JsonValueForm { Objects, Structs };
// Reads a whole text (one value with white space around it) straight into *out, without a tree:
// the values the general path would make of it. It reads the common form of JSON only; for
// anything else (json-c's extensions, its refusals, nesting near its limit, integers of more than
// 18 digits, escapes of zero or of surrogates, json_parse's top-level null) it answers false with
// *out as it was, and the caller takes the general path, which gives json-c's answer and errors.
bool JsonReadDirect(const char* text, size_t length, JsonValueForm form, RValue* out);

// The same value written straight to the player's JSON text (what JsonPrint of JsonFromValue
// gives, without the tree): a new MemAlloc'd text, its length in *length when given.
char* JsonTextOfValue(const RValue* value, size_t* length = nullptr);

// Makes *result (released first) the string of a text from JsonTextOfValue or JsonPrint (`length`
// bytes and a zero; null: the empty text), which it takes over: a long text's block becomes the
// string's own, trimmed to its length, instead of being copied.
void JsonSetTextResult(RValue* result, char* text, size_t length);

// The whole text as one JSON value with white space around it (null when it does not parse,
// or is the literal null). A failure is reported on standard output as json-c reports it:
// "json_tokener_parse_ex: error %s at offset %d".
json_object* JsonParseDocument(const char* text, size_t length);

// json_decode's reading of a text: a new map's handle, or -1 for an empty text. An object is
// read as it is; a list becomes the marked list under "default" of a new map; anything else,
// and an object or list that does not parse, becomes the text itself as the "default" string.
// A UTF-8 byte-order mark at the start is skipped.
int32_t DsMapFromDecodedText(const char* text, size_t length);

// ---- maps and lists ----
json_object* DsMapToJsonObject(CDS_Map* map);
// For a handle of an existing map: *text becomes a new MemAlloc'd JSON text of the map (the old
// text freed); any other handle leaves *text as it was.
void DsMapToJsonText(int32_t map, char** text);
// Parses the text: -1 when it does not parse (or its top value is not an object). With map -1, a
// new map from the top object and its handle; with the handle of an existing map, that map filled
// and -1.
int32_t DsMapFromJsonText(const char* text, int32_t map = -1);
int32_t DsMapFromJson(json_object* object);
int32_t DsListFromJson(json_object* array);

// ---- text ----
// The text of a tree by the player's printing rules (null prints "null"): a new MemAlloc'd text,
// its length in *length when given.
char* JsonPrint(json_object* tree, size_t* length = nullptr);
