// Shared set-up of the variable tests: the builtin-variable registry registered for real, a global
// object, and a small instance world (the room's list through the iteration's registry, plus an
// id table that also holds instances being destroyed, two pending lists and object parents)
// installed as the variable host.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "runtime/GC.h"
#include "runtime/Instance.h"
#include "vm/Code_Variable.h"
#include "vm/VM_Variables.h"
#include "vm/Variable_Access.h"
#include "vm/Variable_BuiltIn.h"
#include "vm/Variable_Global.h"
#include "vm/VmTestSupport.h"

struct TestWorld {
    bool hasRoom = true;
    std::vector<CInstance*> all;  // every instance, whatever its state
    std::vector<CInstance*> pending[2];
    std::map<int32_t, int32_t> parent;  // object -> parent object
};
inline TestWorld* g_TestWorld = nullptr;

class VariableTest : public VmTest {
protected:
    void SetUp() override {
        VmTest::SetUp();
        InitVariableTables(0);
        CodeVariable_InstallRuntimeServices();
        InitBuiltinVariables();
        InitGlobalDeclaredTable();
        InstanceRegistry_Clear();
        ObjectRegistry_Clear();
        ObjectRegistry_SetName(3, "obj_player");
        ObjectRegistry_SetName(4, "obj_enemy");  // child of 3
        ObjectRegistry_SetName(7, "obj_missing");
        m_world.parent[4] = 3;
        g_TestWorld = &m_world;
        g_VariableInstanceHost = {
            [] { return g_TestWorld->hasRoom; },
            [](int32_t id) -> CInstance* {
                for (CInstance* inst : g_TestWorld->all)
                    if (inst->m_id == id) return inst;
                return nullptr;
            },
            [](int32_t list) { return int32_t(g_TestWorld->pending[list].size()); },
            [](int32_t list, int32_t i) { return g_TestWorld->pending[list][size_t(i)]; },
            [](int32_t object, int32_t ancestor) {
                for (int depth = 0; depth < 16; ++depth) {
                    if (object == ancestor) return true;
                    auto it = g_TestWorld->parent.find(object);
                    if (it == g_TestWorld->parent.end()) return false;
                    object = it->second;
                }
                return false;
            },
        };
        m_global = NewScriptObject(4, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
        GCSetGlobalObject(m_global);
    }
    void TearDown() override {
        GCSetGlobalObject(nullptr);
        VariableInstanceHost_SetDefaults();
        g_TestWorld = nullptr;
        InstanceRegistry_Clear();
        ObjectRegistry_Clear();
        FreeBuiltinVariables();
        BuiltinVariable_Clear();
        VmTest::TearDown();
    }

    // An instance in the room (and the id table) unless told otherwise.
    CInstance* AddInstance(int32_t id, int32_t objectIndex, uint32_t extraFlags = 0, bool inRoom = true) {
        auto* inst = new CInstance(0, 0, id, objectIndex, false);
        inst->m_instFlags |= extraFlags;
        m_world.all.push_back(inst);
        if (inRoom) InstanceRegistry_Add(inst);
        return inst;
    }

    static int32_t Id(const char* name) { return FindOrAddInstanceVariable(name); }

    TestWorld m_world;
};

inline std::string VarText(const RValue& v) {
    if (RValue_Kind(&v) == VALUE_UNSET) return "unset";
    ValueText text;
    ValueToString(text, &v);
    return std::string(KindName(&v)) + ":" + text.CStr();
}

inline RValue Unset() { return Value(VALUE_UNSET); }

// The builtin variables read and written through their records, and tables of (variable, index,
// value written, value read, side effect) rows.
class BuiltinVariableRows : public VariableTest {
protected:
    static const BuiltinVariableRecord* Record(const char* name) {
        const BuiltinVariableRecord* r = BuiltinVariable_Get(FindBuiltinVariable(name));
        EXPECT_NE(r, nullptr) << name;
        return r;
    }
    // The value read ("false " first when the getter failed).
    static std::string Get(CInstance* self, const char* name, int32_t index = kBuiltinNoIndex) {
        RValue r = Unset();
        const bool ok = Record(name)->getter(self, index, &r);
        std::string text = (ok ? "" : "false ") + VarText(r);
        RValue_Free(&r);
        return text;
    }
    // "" when the write succeeded, the raised message, or "refused" for a quiet failure.
    static std::string Set(CInstance* self, const char* name, RValue value, int32_t index = kBuiltinNoIndex) {
        const BuiltinVariableRecord* r = Record(name);
        if (!r->canSet) return "read-only";
        bool ok = true;
        std::string message = RaisedMessage([&] { ok = r->setter(self, index, &value); });
        RValue_Free(&value);
        if (!message.empty()) return message;
        return ok ? "" : "refused";
    }

    // One row: write (unless the value is unset), then read back and probe the side effect.
    struct Row {
        const char* name;
        int32_t index;
        RValue value;
        const char* read;
        std::function<std::string()> probe = nullptr;
        const char* effect = "";
    };
    void RunRows(CInstance* self, std::initializer_list<Row> rows) {
        for (const Row& row : rows) {
            if (RValue_Kind(&row.value) != VALUE_UNSET) {
                EXPECT_EQ(Set(self, row.name, row.value, row.index), "") << row.name;
            }
            EXPECT_EQ(Get(self, row.name, row.index), row.read) << row.name << "[" << row.index << "]";
            if (row.probe) {
                EXPECT_EQ(row.probe(), row.effect) << row.name;
            }
        }
    }
};

inline std::string RealText(double d) {
    RValue v = Real(d);
    return VarText(v);
}
