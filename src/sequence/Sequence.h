// Sequences and sprite messages, as their callers use them until those modules land
// (src/stand_ins.txt; the least code lives in src/standins/Neighbours.cpp).
#pragma once

#include <cstdint>

bool Sequence_PrepareEventFunctions();
void Sequence_FreeAll();
// Raises an event on the room's playing sequences before the instances get it.
void SequenceDispatchEvent(int32_t type, int32_t subtype);
void SequenceManagerUpdate();
void RaiseSpriteMessages();
void SpriteMessages_Clear();

// Sequences and animation curves by name (the first whose name equals the text exactly, or -1)
// and by index (whether it exists, its name: "<undefined>" when none).
int32_t Sequence_Find(const char* name);
bool Sequence_Exists(int32_t index);
const char* Sequence_GetName(int32_t index);
int32_t AnimCurve_Find(const char* name);
bool AnimCurve_Exists(int32_t index);
const char* AnimCurve_GetName(int32_t index);

// ---- the sequence manager as sequence elements and their builtins use it ----
struct CSequence;  // sequence/Skeleton.h
struct RValue;
class KQObjectBase;

// The event types CallSequenceEvent runs (a step event also names its kind: 0 step, 1 begin,
// 2 end).
inline constexpr int32_t kSequenceEventCreate = 0;
inline constexpr int32_t kSequenceEventDestroy = 1;
inline constexpr int32_t kSequenceEventStep = 3;
inline constexpr int32_t kSequenceEventCleanUp = 12;

// One playing of a sequence; its id is its slot in the manager's instance table.
struct CSequenceInstance {
    int32_t m_id = -1;
    int32_t m_sequenceIndex = -1;
    float m_headPosition = 0.0f;
    float m_lastHeadPosition = 0.0f;
    float m_headDirection = 1.0f;  // 1 forwards, -1 backwards
    float m_speedScale = 1.0f;
    bool m_paused = false;
    bool m_finished = false;
    KQObjectBase* m_pScriptObject = nullptr;  // owned by the manager

    // Pause sets paused (and pauses the sounds the instance plays) unless it is paused already;
    // Play clears it (resuming them) only when it is set.
    void Pause();
    void Play();
};

struct SequenceManager {
    // The sequence of that asset index, or none when out of range or empty.
    static CSequence* GetSequence(int32_t index);
    // A new instance appended to the instance table (its fields at their defaults), or none.
    static CSequenceInstance* NewInstance();
    // None for a negative id, one not below the table size, or an empty slot.
    static CSequenceInstance* GetInstance(int32_t id);
    // Stops its sounds, destroys the instances it made and empties its slot.
    static void DestroyInstance(CSequenceInstance* instance);
    // Runs the event function of the instance's sequence for create (0), destroy (1), clean-up
    // (12) or a step (3, with its kind) with the instance as self; other types do nothing.
    static void CallSequenceEvent(CSequenceInstance* instance, int32_t type, int32_t stepKind);
    // The script-visible object of a sequence (object kind 8) or an instance (kind 9), which the
    // manager owns; scripts get it without a reference.
    static KQObjectBase* ScriptObjectOf(CSequence* sequence);
    static KQObjectBase* ScriptObjectOf(CSequenceInstance* instance);
};

// The sequence an argument names: a string by sequence name, an object value that is a sequence
// object, anything else as an asset index; none when nothing matches.
CSequence* SequenceFromArgument(const RValue* arg);
