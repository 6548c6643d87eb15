/*
 * Turns INI text into linked lists of sections and keys, answers lookups on them, changes them in
 * memory and writes them out again. Opening a path and passing a string both end in IniFile_Parse,
 * where the Parser builds the lists from ini->text, which is then dropped. New nodes go in at the
 * front and searches stop at the first match, so the occurrence added last wins. Changes set the
 * dirty mark; the save area is written by IniFile_Flush, called directly or through the
 * SYSTEM_COMMAND section.
 */
#include "services/IniFile.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/MemoryManager.h"
#include "platform/FileAreas.h"

namespace {

// Gives a new block one byte longer than the text, so an empty text still yields a real string.
// The source needs no terminator, which lets the parser cut names and values straight out of the
// file text.
char* CopyBytes(const char* text, size_t length) {
    char* out = static_cast<char*>(MemAlloc(length + 1, MEM_SITE, false));
    if (length) std::memcpy(out, text, length);
    out[length] = '\0';
    return out;
}

char* CopyText(const char* text) { return CopyBytes(text, std::strlen(text)); }

inline bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }

void FreeSection(IniSection* section) {
    for (IniKey* key = section->keys; key;) {
        IniKey* next = key->next;
        MemFree(key->name);
        MemFree(key->value);
        delete key;
        key = next;
    }
    MemFree(section->name);
    delete section;
}

// The parser walks ini->text[0 .. textLength) with ini->cursor.
class Parser {
public:
    // Borrows the text, so ini->text and textLength have to be set before this and stay unchanged
    // until Run returns.
    explicit Parser(IniFile* ini) : m_ini(ini), m_text(ini->text), m_length(ini->textLength) {}

    void Run() {
        int32_t& pos = m_ini->cursor;
        pos = 0;
        if (m_length > 2 && std::memcmp(m_text, "\xEF\xBB\xBF", 3) == 0) pos = 3;
        // Leading comments go first, so the bracket in "; [old]" is not taken for the first
        // header.
        SkipBlanksAndComments();
        // Whatever lies before the first section header belongs to no section.
        const char* open = Find('[', pos);
        if (!open) return;
        pos = int32_t(open - m_text);
        if (!Find(']', pos + 1)) return;
        IniSection* current = nullptr;
        // Each round moves on: ReadHeader goes past a ']' and ReadEntry past a '='. The first
        // round stands on '[', so current is set before an entry needs it.
        while (pos < m_length) {
            if (m_text[pos] == '[') {
                current = ReadHeader();
                if (!current) return;
            } else if (!ReadEntry(current)) {
                return;
            }
            SkipBlanksAndComments();
        }
    }

private:
    const char* Find(char c, int32_t from) const {
        if (from >= m_length) return nullptr;
        return static_cast<const char*>(std::memchr(m_text + from, c, size_t(m_length - from)));
    }

    // Skips blanks and ';' or '#' comments; whether a line end was passed.
    bool SkipBlanksAndComments() {
        int32_t& pos = m_ini->cursor;
        bool passedLineEnd = false;
        while (pos < m_length) {
            char c = m_text[pos];
            if (IsBlank(c)) {
                if (IsLineEnd(c)) passedLineEnd = true;
                if (c == '\n') ++m_ini->lineCount;
                ++pos;
            } else if (c == ';' || c == '#') {
                while (pos < m_length && !IsLineEnd(m_text[pos])) ++pos;
            } else {
                break;
            }
        }
        return passedLineEnd;
    }

    IniSection* ReadHeader() {
        int32_t& pos = m_ini->cursor;
        const char* close = Find(']', pos + 1);
        if (!close) return nullptr;
        auto* section = new IniSection{};
        section->name = CopyBytes(m_text + pos + 1, size_t(close - (m_text + pos + 1)));
        section->next = m_ini->sections;
        m_ini->sections = section;
        pos = int32_t(close - m_text) + 1;
        return section;
    }

    // False when no '=' follows: the rest of the text holds no entry.
    bool ReadEntry(IniSection* section) {
        int32_t& pos = m_ini->cursor;
        const char* equals = Find('=', pos);
        if (!equals) return false;
        int32_t keyStart = pos;
        int32_t keyEnd = int32_t(equals - m_text);
        // Trims backwards from the '=': "size ;=5" gives the key "size", and "=5" gives an empty
        // name.
        while (keyEnd > keyStart) {
            char c = m_text[keyEnd - 1];
            if (!IsBlank(c) && c != ';' && c != '#') break;
            --keyEnd;
        }
        // The search for '=' does not stop at line ends, so those inside the key text are counted
        // here; SkipBlanksAndComments does not pass over them.
        for (int32_t i = keyStart; i < int32_t(equals - m_text); ++i) {
            if (m_text[i] == '\n') ++m_ini->lineCount;
        }
        pos = int32_t(equals - m_text) + 1;
        // A value that does not start on the key's line (nothing, or only a comment) drops the key.
        if (SkipBlanksAndComments()) return true;

        // Still on the key's line, or at the end of the text: a last "name=" with no line end
        // after it gets an empty value instead of being dropped.
        int32_t valueStart;
        int32_t valueEnd;
        char quote = pos < m_length ? m_text[pos] : '\0';
        // Quotes keep blanks, ';' and '#': "a='x; y' z" gives "x; y", and what follows the closing
        // quote on that line is passed over. Without a closing quote the value ends with the line.
        if (quote == '"' || quote == '\'') {
            valueStart = pos + 1;
            valueEnd = valueStart;
            while (valueEnd < m_length && m_text[valueEnd] != quote && !IsLineEnd(m_text[valueEnd])) ++valueEnd;
            pos = valueEnd;
            if (pos < m_length && m_text[pos] == quote) {
                while (pos < m_length && !IsLineEnd(m_text[pos])) ++pos;
            }
        } else {
            // An unquoted value stops at a comment and loses its trailing blanks: "12 ; px" gives
            // "12".
            valueStart = pos;
            valueEnd = pos;
            while (valueEnd < m_length) {
                char c = m_text[valueEnd];
                if (IsLineEnd(c) || c == ';' || c == '#') break;
                ++valueEnd;
            }
            pos = valueEnd;
            while (valueEnd > valueStart && (m_text[valueEnd - 1] == ' ' || m_text[valueEnd - 1] == '\t')) --valueEnd;
        }
        auto* key = new IniKey{};
        key->name = CopyBytes(m_text + keyStart, size_t(keyEnd - keyStart));
        key->value = CopyBytes(m_text + valueStart, size_t(valueEnd - valueStart));
        key->next = section->keys;
        section->keys = key;
        return true;
    }

    IniFile* m_ini;
    const char* m_text;
    int32_t m_length;
};

// Quotes go round even an empty value: a bare "name=" followed by a line end would be dropped when
// read back.
void AppendValue(std::string& out, const char* value) {
    // The reader ends a quoted value at its own quote character, so a value holding double
    // quotes (and no apostrophe) goes between apostrophes to read back unchanged.
    char quote = std::strchr(value, '"') && !std::strchr(value, '\'') ? '\'' : '"';
    out.push_back(quote);
    out.append(value);
    out.push_back(quote);
}

}  // namespace

// Overwrites without freeing, so it is for a new object; one that has been in use goes through
// IniFile_Free. It has to come before IniFile_Open and IniFile_ParseString, which free the old
// path or text.
void IniFile_Init(IniFile* ini) {
    if (!ini) return;
    *ini = IniFile{};
}

void IniFile_Open(IniFile* ini, const char* path, bool /*read*/) {
    if (!ini) return;
    MemFree(ini->path);
    ini->path = path ? CopyText(path) : nullptr;
    IniFile_Parse(ini);
}

void IniFile_ParseString(IniFile* ini, const char* text) {
    if (!ini) return;
    MemFree(ini->text);
    size_t length = text ? std::strlen(text) : 0;
    // Positions in the text are int32_t, so a longer text is treated as empty.
    if (length > INT32_MAX) length = 0;
    ini->text = CopyBytes(text ? text : "", length);
    ini->textLength = int32_t(length);
    IniFile_Parse(ini);
}

bool IniFile_Parse(IniFile* ini) {
    if (!ini) return false;
    if (!ini->text) {
        if (!ini->path) return false;
        uint32_t size = 0;
        // The save area hides the bundle, so a file once flushed is the one read next time. A save
        // file that exists but cannot be read ends in false, without a look at the bundle.
        char* data = FileArea_SaveFileExists(ini->path) ? FileArea_ReadSaveFile(ini->path, &size)
                                                       : FileArea_ReadBundleFile(ini->path, &size);
        if (!data) return false;
        if (size > INT32_MAX) {
            MemFree(data);
            return false;
        }
        ini->text = data;
        ini->textLength = int32_t(size);
    }
    ini->lineCount = 0;
    Parser(ini).Run();
    // The lists hold copies, so the text can go. With it null, the next call loads the file from
    // the path again.
    MemFree(ini->text);
    ini->text = nullptr;
    ini->textLength = 0;
    ini->cursor = 0;
    return true;
}

IniSection* IniFile_FindSection(IniFile* ini, const char* section) {
    if (!ini || !section) return nullptr;
    for (IniSection* s = ini->sections; s; s = s->next) {
        if (std::strcmp(s->name, section) == 0) return s;
    }
    return nullptr;
}

IniKey* IniFile_FindKey(IniFile* ini, const char* section, const char* key) {
    IniSection* s = IniFile_FindSection(ini, section);
    if (!s || !key) return nullptr;
    for (IniKey* k = s->keys; k; k = k->next) {
        if (std::strcmp(k->name, key) == 0) return k;
    }
    return nullptr;
}

// The result is the stored string itself, good until that key is written or deleted or the object
// is freed. The default comes back as passed, null included.
const char* IniFile_ReadString(IniFile* ini, const char* section, const char* key, const char* defaultValue) {
    IniKey* k = IniFile_FindKey(ini, section, key);
    return k ? k->value : defaultValue;
}

int32_t IniFile_ReadInt(IniFile* ini, const char* section, const char* key, int32_t defaultValue) {
    IniKey* k = IniFile_FindKey(ini, section, key);
    // Only a missing key gives the default: "12px" reads as 12 and "abc" as 0. strtoll stops at
    // the limits of long long, so even "99999999999999999999" ends up as INT32_MAX.
    if (!k) return defaultValue;
    // atoi's reading, with out-of-range texts clamped instead of undefined.
    long long value = std::strtoll(k->value, nullptr, 10);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return int32_t(value);
}

bool IniFile_WriteString(IniFile* ini, const char* section, const char* key, const char* value) {
    if (!ini) return false;
    // Set ahead of the command check, so that INI_FILE_FLUSH finds the object dirty even when
    // nothing else has changed.
    ini->dirty = 1;
    if (section && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (key && value && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0) {
            MemFree(IniFile_Flush(ini));
        }
        return true;
    }
    if (!section || !key) return false;
    IniKey* k = IniFile_FindKey(ini, section, key);
    if (!k) {
        IniSection* s = IniFile_FindSection(ini, section);
        if (!s) {
            s = new IniSection{};
            s->name = CopyText(section);
            s->next = ini->sections;
            ini->sections = s;
        }
        k = new IniKey{};
        k->name = CopyText(key);
        k->next = s->keys;
        s->keys = k;
    }
    MemFree(k->value);
    k->value = CopyText(value ? value : "");
    return true;
}

bool IniFile_DeleteKey(IniFile* ini, const char* section, const char* key) {
    IniSection* s = IniFile_FindSection(ini, section);
    if (!s || !key) return false;
    // link is the pointer that leads to k, in the section or in the key before, so the first key
    // needs no case of its own. One key goes per call: after x=1 and x=2, deleting x removes 2 and
    // x reads 1 again. IniFile_DeleteSection works the same way on sections.
    for (IniKey** link = &s->keys; *link; link = &(*link)->next) {
        IniKey* k = *link;
        if (std::strcmp(k->name, key) != 0) continue;
        *link = k->next;
        MemFree(k->name);
        MemFree(k->value);
        delete k;
        ini->dirty = 1;
        return true;
    }
    return false;
}

bool IniFile_DeleteSection(IniFile* ini, const char* section) {
    if (!ini || !section) return false;
    for (IniSection** link = &ini->sections; *link; link = &(*link)->next) {
        IniSection* s = *link;
        if (std::strcmp(s->name, section) != 0) continue;
        *link = s->next;
        FreeSection(s);
        ini->dirty = 1;
        return true;
    }
    return false;
}

// The returned block is a separate copy that the caller releases with MemFree, whether or not a
// file was written.
char* IniFile_Flush(IniFile* ini, int32_t* length) {
    if (length) *length = 0;
    if (!ini) return nullptr;
    std::string text;
    for (IniSection* s = ini->sections; s; s = s->next) {
        text.push_back('[');
        text.append(s->name);
        text.append("]\r\n");
        for (IniKey* k = s->keys; k; k = k->next) {
            text.append(k->name);
            text.push_back('=');
            AppendValue(text, k->value);
            text.append("\r\n");
        }
    }
    // Directories are made by WriteSaveFile inside the save area only, never beside the name
    // as given (that would create them under the current directory).
    if (ini->dirty && ini->path) WriteSaveFile(ini->path, text.data(), text.size());
    ini->dirty = 0;
    if (length) *length = int32_t(text.size());
    return CopyBytes(text.data(), text.size());
}

// The IniFile itself stays the caller's and is left empty, so it can be opened again, and a second
// call finds nothing to free.
void IniFile_Free(IniFile* ini) {
    if (!ini) return;
    for (IniSection* s = ini->sections; s;) {
        IniSection* next = s->next;
        FreeSection(s);
        s = next;
    }
    MemFree(ini->path);
    MemFree(ini->text);
    *ini = IniFile{};
}

// *out has to be null or a MemAlloc'd block on entry. It is freed before the text is read, so the
// text must not lie inside it. " \tab c\r\n" gives "ab c"; a text of blanks alone gives an empty
// string, not null.
void TrimCopyString(char** out, const char* text) {
    if (!out) return;
    MemFree(*out);
    *out = nullptr;
    if (!text) return;
    size_t length = std::strlen(text);
    size_t start = 0;
    while (start < length && static_cast<signed char>(text[start]) <= 32) ++start;
    while (length > start && static_cast<signed char>(text[length - 1]) <= 32) --length;
    *out = CopyBytes(text + start, length - start);
}
