/*
 * Implements the extension records: how they own their texts, read themselves from a stream and
 * are searched. Reading is nested: a file record reads its own fields, sizes its arrays with
 * Extension_SetLength and lets each function and constant read itself in turn. Each reader resets
 * its record before checking the version, so a refused record is left at its defaults. Packages
 * have no stream reader here; they pass searches on to their files.
 */
#include "services/Extension_Class.h"

#include <cstdio>
#include <cstring>

#include "platform/MemoryManager.h"
#include "platform/Random.h"
#include "platform/Stream.h"

namespace {

constexpr int32_t kStreamVersion = 700;

// The copy is made before the old block is freed, so a field may be set from its own current text.
// A null text leaves the field null.
void SetText(char*& field, const char* text) {
    char* copy = nullptr;
    if (text) {
        const size_t n = std::strlen(text) + 1;
        copy = static_cast<char*>(MemAlloc(n, __FILE__, __LINE__, false));
        std::memcpy(copy, text, n);
    }
    MemFree(field);
    field = copy;
}

void FreeText(char*& field) {
    MemFree(field);
    // Cleared so that a later reset, setter or destructor does not free the same block again.
    field = nullptr;
}

// A null name matches nothing, not even another null, so records without a name are never found.
bool SameName(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// A stream text (length-prefixed) into the field; the stream's block is the copy.
void ReadText(CStream* stream, char*& field) {
    MemFree(field);
    field = stream->ReadStringCopy();
}

}  // namespace

// ---- constants ----

CExtensionConstant::~CExtensionConstant() { Reset(); }

void CExtensionConstant::SetName(const char* name) { SetText(m_name, name); }
void CExtensionConstant::SetValue(const char* value) { SetText(m_value, value); }

void CExtensionConstant::Reset() {
    FreeText(m_name);
    FreeText(m_value);
}

bool CExtensionConstant::ReadFromStream(CStream* stream) {
    Reset();
    // Another version ends the read after this one word; the rest of the record stays unread in
    // the stream.
    if (stream->ReadInteger() != kStreamVersion) return false;
    ReadText(stream, m_name);
    ReadText(stream, m_value);
    return true;
}

// ---- functions ----

CExtensionFunction::~CExtensionFunction() {
    FreeText(m_name);
    FreeText(m_externalName);
}

void CExtensionFunction::SetName(const char* name) { SetText(m_name, name); }
void CExtensionFunction::SetExternalName(const char* name) { SetText(m_externalName, name); }

void CExtensionFunction::Reset() {
    FreeText(m_name);
    FreeText(m_externalName);
    m_kind = 0;
    m_id = 0;
    // A negative count marks a record whose count was not given; ExtensionFunctionArgCount keeps
    // searching past it.
    m_argCount = -1;
    for (int32_t& type : m_argTypes) type = kKindReal;
    m_returnType = kKindReal;
}

bool CExtensionFunction::ReadFromStream(CStream* stream) {
    Reset();
    if (stream->ReadInteger() != kStreamVersion) return false;
    ReadText(stream, m_name);
    ReadText(stream, m_externalName);
    m_kind = stream->ReadInteger();
    m_id = stream->ReadInteger();
    m_argCount = stream->ReadInteger();
    // The stream holds all sixteen kinds whatever the argument count is; reading fewer would shift
    // every field that follows.
    for (int32_t& type : m_argTypes) type = stream->ReadInteger();
    const int32_t result = stream->ReadInteger();
    // For example 1 stays 1, while 0 or 5 becomes 2.
    m_returnType = result == kKindString || result == kKindReal ? result : kKindReal;
    return true;
}

// ---- files ----

CExtensionFile::~CExtensionFile() { Reset(); }

void CExtensionFile::SetFileName(const char* name) { SetText(m_fileName, name); }
void CExtensionFile::SetInitFunction(const char* name) { SetText(m_init, name); }
void CExtensionFile::SetFinalFunction(const char* name) { SetText(m_final, name); }

void CExtensionFile::Reset() {
    FreeText(m_fileName);
    FreeText(m_init);
    FreeText(m_final);
    m_kind = 0;
    Extension_SetLength(m_functions, 0);
    Extension_SetLength(m_constants, 0);
}

// Default records have id 0, so a search for 0 can return a function that was never filled in.
CExtensionFunction* CExtensionFile::FindFunctionById(int32_t id) const {
    for (int32_t i = 0; i < m_functions.Length(); ++i)
        if (m_functions.Get(i)->GetId() == id) return m_functions.Get(i);
    return nullptr;
}

CExtensionFunction* CExtensionFile::FindFunctionByName(const char* name) const {
    for (int32_t i = 0; i < m_functions.Length(); ++i)
        if (SameName(m_functions.Get(i)->GetName(), name)) return m_functions.Get(i);
    return nullptr;
}

CExtensionConstant* CExtensionFile::FindConstantByName(const char* name) const {
    for (int32_t i = 0; i < m_constants.Length(); ++i)
        if (SameName(m_constants.Get(i)->GetName(), name)) return m_constants.Get(i);
    return nullptr;
}

bool CExtensionFile::ReadFromStream(CStream* stream) {
    Reset();
    if (stream->ReadInteger() != kStreamVersion) return false;
    ReadText(stream, m_fileName);
    m_kind = stream->ReadInteger();
    ReadText(stream, m_init);
    ReadText(stream, m_final);
    // A count past what the stream holds would only make default records: each record takes at
    // least its version word, so the count is bounded by the bytes left.
    auto bounded = [stream](int32_t count) {
        // With 40 bytes left at most 10 records are made: a count of 1000 becomes 10, and -3
        // becomes 0. The position is taken after the count word itself has been read.
        const int64_t left = (stream->GetSize() - stream->GetPosition()) / 4;
        return count < 0 ? 0 : (int64_t(count) > left ? int32_t(left) : count);
    };
    Extension_SetLength(m_functions, bounded(stream->ReadInteger()));
    // The result is ignored on purpose of position: a refused record keeps its slot, so the
    // indexes of the others do not move.
    for (int32_t i = 0; i < m_functions.Length(); ++i) m_functions.Get(i)->ReadFromStream(stream);
    Extension_SetLength(m_constants, bounded(stream->ReadInteger()));
    for (int32_t i = 0; i < m_constants.Length(); ++i) m_constants.Get(i)->ReadFromStream(stream);
    return true;
}

// ---- packages ----

CExtensionPackage::~CExtensionPackage() {
    // Reset gives the package a new temporary name, so the name has to be freed after it.
    Reset();
    FreeText(m_name);
}

void CExtensionPackage::SetName(const char* name) { SetText(m_name, name); }
void CExtensionPackage::SetAuxA(const char* text) { SetText(m_auxA, text); }
void CExtensionPackage::SetAuxB(const char* text) { SetText(m_auxB, text); }

void CExtensionPackage::Reset() {
    FreeText(m_auxA);
    FreeText(m_auxB);
    Extension_SetLength(m_files, 0);
    // Room for "temp", the longest 32-bit number with its sign (11 characters) and the terminator:
    // 4 + 11 + 1 = 16.
    char name[16];
    std::snprintf(name, sizeof name, "temp%d", RandomInt(999));
    SetText(m_name, name);
}

CExtensionFunction* CExtensionPackage::FindFunctionById(int32_t id) const {
    // When two files hold the same id, the one in the earlier file hides the other.
    for (int32_t i = 0; i < m_files.Length(); ++i)
        if (CExtensionFunction* f = m_files.Get(i)->FindFunctionById(id)) return f;
    return nullptr;
}

CExtensionFunction* CExtensionPackage::FindFunctionByName(const char* name) const {
    for (int32_t i = 0; i < m_files.Length(); ++i)
        if (CExtensionFunction* f = m_files.Get(i)->FindFunctionByName(name)) return f;
    return nullptr;
}

CExtensionConstant* CExtensionPackage::FindConstantByName(const char* name) const {
    for (int32_t i = 0; i < m_files.Length(); ++i)
        if (CExtensionConstant* c = m_files.Get(i)->FindConstantByName(name)) return c;
    return nullptr;
}
