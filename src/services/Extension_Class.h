// The extension model: a package holds files, a file holds the functions and constants a native
// library (or other file) adds to the script language. Records own their texts (null = none);
// nothing here loads or calls a library. Records read themselves from the data file's "EXTN" chunk
// (Extension_Main) or from a stream, each stream record starting with the format version 700.
#pragma once

#include <cstdint>

#include "platform/cARRAY.h"

class CStream;

// The records' arrays own their items. A new length deletes the records it cuts off and gives every
// new slot a default record, so every index below the length holds a complete record.
template <typename T>
bool Extension_SetLength(cARRAY_CLASS<T>& array, int32_t length) {
    if (length < 0) length = 0;
    for (int32_t i = length; i < array.Length(); ++i) {
        delete array[i];
        array[i] = nullptr;
    }
    const int32_t old = array.Length() < length ? array.Length() : length;
    if (!array.SetLength(length)) return false;
    for (int32_t i = old; i < length; ++i) array[i] = new T();
    return true;
}

class CExtensionConstant {
public:
    CExtensionConstant() = default;
    virtual ~CExtensionConstant();
    CExtensionConstant(const CExtensionConstant&) = delete;
    CExtensionConstant& operator=(const CExtensionConstant&) = delete;

    const char* GetName() const { return m_name; }
    const char* GetValue() const { return m_value; }
    void SetName(const char* name);
    void SetValue(const char* value);
    void Reset();
    // {700, name, value}; another version leaves the defaults and answers false.
    bool ReadFromStream(CStream* stream);

private:
    char* m_name = nullptr;
    char* m_value = nullptr;
};

class CExtensionFunction {
public:
    static constexpr int32_t kKindString = 1;
    static constexpr int32_t kKindReal = 2;
    static constexpr int32_t kKindSlots = 16;

    CExtensionFunction() { Reset(); }
    virtual ~CExtensionFunction();
    CExtensionFunction(const CExtensionFunction&) = delete;
    CExtensionFunction& operator=(const CExtensionFunction&) = delete;

    const char* GetName() const { return m_name; }
    const char* GetExternalName() const { return m_externalName; }
    int32_t GetKind() const { return m_kind; }
    int32_t GetId() const { return m_id; }
    int32_t GetArgCount() const { return m_argCount; }
    // Arguments 16 and beyond have no slot and read as real.
    int32_t GetArgType(int32_t index) const {
        return index >= 0 && index < kKindSlots ? m_argTypes[index] : kKindReal;
    }
    int32_t GetReturnType() const { return m_returnType; }

    void SetName(const char* name);
    void SetExternalName(const char* name);
    void SetKind(int32_t kind) { m_kind = kind; }
    void SetId(int32_t id) { m_id = id; }
    void SetArgCount(int32_t count) { m_argCount = count; }
    void SetArgType(int32_t index, int32_t type) {
        if (index >= 0 && index < kKindSlots) m_argTypes[index] = type;
    }
    void SetReturnType(int32_t type) { m_returnType = type; }
    void Reset();
    // {700, name, external name, kind, id, argument count, 16 kinds, result kind}; a result kind
    // other than 1 or 2 is kept as 2.
    bool ReadFromStream(CStream* stream);

private:
    char* m_name = nullptr;
    char* m_externalName = nullptr;
    int32_t m_kind = 0;
    int32_t m_id = 0;
    int32_t m_argCount = -1;
    int32_t m_argTypes[kKindSlots] = {};
    int32_t m_returnType = kKindReal;
};

class CExtensionFile {
public:
    CExtensionFile() = default;
    virtual ~CExtensionFile();
    CExtensionFile(const CExtensionFile&) = delete;
    CExtensionFile& operator=(const CExtensionFile&) = delete;

    const char* GetFileName() const { return m_fileName; }
    int32_t GetKind() const { return m_kind; }
    const char* GetInitFunction() const { return m_init; }
    const char* GetFinalFunction() const { return m_final; }
    void SetFileName(const char* name);
    void SetKind(int32_t kind) { m_kind = kind; }
    void SetInitFunction(const char* name);
    void SetFinalFunction(const char* name);

    cARRAY_CLASS<CExtensionFunction>& Functions() { return m_functions; }
    const cARRAY_CLASS<CExtensionFunction>& Functions() const { return m_functions; }
    cARRAY_CLASS<CExtensionConstant>& Constants() { return m_constants; }
    const cARRAY_CLASS<CExtensionConstant>& Constants() const { return m_constants; }
    CExtensionFunction* GetFunction(int32_t index) const { return m_functions.Get(index); }
    CExtensionConstant* GetConstant(int32_t index) const { return m_constants.Get(index); }

    // The first match in order; names compare byte for byte.
    CExtensionFunction* FindFunctionById(int32_t id) const;
    CExtensionFunction* FindFunctionByName(const char* name) const;
    CExtensionConstant* FindConstantByName(const char* name) const;

    void Reset();
    // {700, file name, kind, init, final, function count, functions, constant count, constants};
    // a function or constant of another version stays at its defaults and the file reads on.
    bool ReadFromStream(CStream* stream);

private:
    char* m_fileName = nullptr;
    int32_t m_kind = 0;
    char* m_init = nullptr;
    char* m_final = nullptr;
    cARRAY_CLASS<CExtensionFunction> m_functions;
    cARRAY_CLASS<CExtensionConstant> m_constants;
};

class CExtensionPackage {
public:
    // A new package is named "temp%d" with a number drawn from the system random generator.
    CExtensionPackage() { Reset(); }
    // Goes through the same reset, so it draws a number too.
    virtual ~CExtensionPackage();
    CExtensionPackage(const CExtensionPackage&) = delete;
    CExtensionPackage& operator=(const CExtensionPackage&) = delete;

    const char* GetName() const { return m_name; }
    const char* GetAuxA() const { return m_auxA; }
    const char* GetAuxB() const { return m_auxB; }
    void SetName(const char* name);
    void SetAuxA(const char* text);
    void SetAuxB(const char* text);

    cARRAY_CLASS<CExtensionFile>& Files() { return m_files; }
    const cARRAY_CLASS<CExtensionFile>& Files() const { return m_files; }
    CExtensionFile* GetFile(int32_t index) const { return m_files.Get(index); }

    // Files in order, each file's records in order.
    CExtensionFunction* FindFunctionById(int32_t id) const;
    CExtensionFunction* FindFunctionByName(const char* name) const;
    CExtensionConstant* FindConstantByName(const char* name) const;

    void Reset();

private:
    char* m_auxA = nullptr;
    char* m_name = nullptr;
    char* m_auxB = nullptr;
    cARRAY_CLASS<CExtensionFile> m_files;
};
