// The game-data packet (command 2): tagged sections naming every code entry, object with its own
// events, script, builtin, user variable, room and instance creation code and timeline moment, so
// the debugger can map its project onto the running code; and the debug-information blob
// (command 21): the ".kqdebug" file as it was loaded.
#include <cstring>

#include "debug/server/DebugServer.h"
#include "platform/Console.h"
#include "platform/OsInfo.h"
#include "room/Room_Class.h"
#include "room/Room_Load.h"
#include "room/Room_Registry.h"
#include "vm/Code_Function.h"
#include "vm/Code_Main.h"
#include "vm/Code_Variable.h"
#include "vm/DebugInfo.h"
#include "vm/Script_Main.h"
#include "world/Object_Class.h"
#include "world/Object_Main.h"
#include "world/TimeLine.h"

namespace {

// Walks the loaded game's tables and writes them into one reply, section after section, each
// opened by a four-letter tag. SendGameData fixes the section order, and the writers share a
// single DebugReply whose position moves on as they append. A writer that skips entries puts down
// a zero count first and patches it once the real number is known. Code is named by the address
// Debug_CodeAddress makes, the same form ResolveAddress takes apart when a breakpoint arrives.
constexpr uint32_t Tag(const char (&t)[5]) {
    // The first letter lands in the top byte, so "CODE" becomes 0x434F4445. Going through uint8_t
    // keeps a negative char from spreading its sign over the other bytes.
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}
constexpr int32_t kEventTypes = 15;
constexpr int32_t kUserVariableBase = 100000;

void WriteCodeRef(DebugReply& reply, const CCode* code) {
    reply.U32(uint32_t(code->m_codeIndex));
    reply.U64(Debug_CodeAddress(code));
}

void WriteCode(DebugReply& reply) {
    reply.U32(Tag("CODE"));
    reply.U32(uint32_t(Code_TableCount()));
    int32_t pairs = 0;
    for (const CCode* code = Code_ListHead(); code; code = code->m_next) {
        reply.U32(uint32_t(code->m_codeIndex));
        reply.String(code->m_name);
        ++pairs;
    }
    g_DebugConsole->Output("%d code buffers added (%d)\n", pairs, reply.Position());
}

void WriteObjects(DebugReply& reply) {
    reply.U32(Tag("OBJ_"));
    const int32_t countAt = reply.Position();
    reply.U32(0);
    uint32_t n = 0;
    for (int32_t i = 0; i < Object_Count(); ++i) {
        const CObject* object = Object_Get(i);
        if (!object) continue;
        ++n;
        reply.U32(uint32_t(object->m_index));
        reply.U32(uint32_t(object->m_flags & (OBJFLAG_SOLID | OBJFLAG_VISIBLE | OBJFLAG_PERSISTENT)));
        reply.U32(uint32_t(object->m_spriteIndex));
        reply.U32(uint32_t(object->m_maskIndex));
        reply.U32(uint32_t(object->m_depth));
        reply.U32(uint32_t(object->m_parentIndex));
        reply.String(object->m_name);
        for (int32_t type = 0; type < kEventTypes; ++type) {
            const int32_t at = reply.Position();
            reply.U32(0);
            uint32_t m = 0;
            for (const auto& slot : object->m_events) {
                const CEvent* event = slot.value;
                // The map can hold events of another object; the ownerObject test drops them, so a
                // handler is listed under its owner alone.
                if (!event || !event->code || event->ownerObject != object->m_index) continue;
                // The key holds the event type in its high half and the number within that type in
                // its low half: 0x300000002 is type 3, number 2. Only the 2 is sent, since the
                // list's place gives the type.
                if (int32_t(slot.key >> 32) != type) continue;
                reply.U32(uint32_t(slot.key & 0xFFFFFFFFu));
                WriteCodeRef(reply, event->code);
                reply.String(event->code->m_name);
                ++m;
            }
            if (m) reply.PatchU32(at, m);
        }
    }
    reply.PatchU32(countAt, n);
}

void WriteScripts(DebugReply& reply) {
    reply.U32(Tag("SCRT"));
    const int32_t countAt = reply.Position();
    reply.U32(0);
    uint32_t n = 0;
    for (int32_t i = 0; i < Script_Count(); ++i) {
        const CScript* script = Script_Get(i);
        if (!script) continue;
        ++n;
        if (const CCode* code = script->m_code) {
            reply.U32(script->m_codeIndex & 0x7FFFFFFFu);
            const uint64_t address = Debug_CodeAddress(code);
            reply.U64(address);
            // The second address points at the script's own start inside the entry's bytecode:
            // code index 4 with start offset 0x20 gives 0x500000000 and 0x500000020.
            reply.U64(address + uint64_t(uint32_t(code->m_startOffset)));
        } else {
            // Takes the place of the index and both addresses, so a reader must test this word
            // before expecting 16 more bytes of addresses.
            reply.U32(kDebugNoCode);
        }
        reply.String(script->m_name);
    }
    reply.PatchU32(countAt, n);
}

void WriteFunctions(DebugReply& reply) {
    reply.U32(Tag("FUNC"));
    const int32_t builtins = BuiltinFunctionCount();
    reply.U32(uint32_t(builtins));
    // Builtins go out without ids: the position in the list is the id, so none may be skipped.
    for (int32_t id = 0; id < builtins; ++id) reply.String(BuiltinFunctionName(id));
    const int32_t countAt = reply.Position();
    reply.U32(0);
    uint32_t v = 0;
    const int32_t names = CodeVariable_UserNameCount();
    for (int32_t i = 0; i < names; ++i) {
        const int32_t id = kUserVariableBase + i;
        const char* name = CodeVariable_NameOf(id);
        if (!name || std::strcmp(name, "<unknown variable>") == 0) continue;
        // User variables can be skipped, so each carries its id; the third name has id 100002.
        reply.S32(id);
        reply.String(name);
        ++v;
    }
    reply.PatchU32(countAt, v);
}

void WriteRooms(DebugReply& reply) {
    reply.U32(Tag("CCOD"));
    const int32_t rooms = Room_Count();
    reply.U32(uint32_t(rooms));
    uint32_t listed = 0;  // instances over all rooms: their names come from the debug file in order
    for (int32_t i = 0; i < rooms; ++i) {
        CRoom* room = Room_Get(i);
        reply.String(room ? room->name : nullptr);
        if (room && room->creationCode) WriteCodeRef(reply, room->creationCode);
        else reply.U32(kDebugNoCode);
        const int32_t at = reply.Position();
        reply.U32(0);
        // A missing room still gets a name, a no-code marker and a zero count, which keeps list
        // position equal to room index.
        if (!room) continue;
        uint32_t k = 0;
        const int64_t records = RoomRecords_Count(room, false);
        for (int64_t r = 0; r < records; ++r) {
            const RoomInstanceRecord record = Room_GetInstanceRecord(room, int32_t(r));
            if (record.id < 0) continue;
            const CCode* code = Code_Get(record.creationCode);
            if (!code) continue;
            WriteCodeRef(reply, code);
            // The counter moves only for records that are listed and carries on across rooms:
            // after two in room 0, the first in room 1 takes name 2.
            reply.String(DebugFile_InstanceName(listed++));
            reply.U32(uint32_t(record.id));
            ++k;
        }
        if (k) reply.PatchU32(at, k);
    }
}

const CCode* MomentCode(TimelineEntry entry) {
    if (TimelineEntry_IsScript(entry)) {
        const CScript* script = Script_Get(TimelineEntry_Script(entry));
        return script ? script->m_code : nullptr;
    }
    const CEvent* event = TimelineEntry_Event(entry);
    return event ? event->code : nullptr;
}

void WriteTimelines(DebugReply& reply) {
    reply.U32(Tag("TMLN"));
    const int32_t timelines = TimeLine_Count();
    reply.U32(uint32_t(timelines));
    for (int32_t i = 0; i < timelines; ++i) {
        const CTimeLine* timeline = TimeLine_Get(i);
        reply.String(timeline ? TimeLine_GetName(i) : nullptr);
        const int32_t at = reply.Position();
        reply.U32(0);
        if (!timeline) continue;
        uint32_t moments = 0;
        for (int32_t k = 0; k < timeline->Size(); ++k) {
            const CCode* code = MomentCode(timeline->GetEvent(k));
            if (!code) continue;
            reply.U32(uint32_t(timeline->GetTime(k)));
            WriteCodeRef(reply, code);
            ++moments;
        }
        if (moments) reply.PatchU32(at, moments);
    }
}

}  // namespace

uint64_t Debug_CodeAddress(const CCode* code) {
    // Adding one keeps code index 0 apart from null's address 0: index 0 gives 0x100000000. The
    // shift leaves the low half free for a bytecode offset.
    return code ? (uint64_t(uint32_t(code->m_codeIndex)) + 1) << 32 : 0;
}

void SendGameData(kqSocket* socket, IBuffer* out) {
    DebugReply reply(out);
    if (!reply.Ok()) return;
    reply.Header(kDebugGameData);
    reply.U32(Tag("VER_"));
    reply.U32(kDebugProtocolVersion);
    reply.U32(uint32_t(OS_GetType()));
    WriteCode(reply);
    WriteObjects(reply);
    WriteScripts(reply);
    WriteFunctions(reply);
    WriteRooms(reply);
    WriteTimelines(reply);
    Debug_SendReply(socket, reply);
}

void Debug_SendKQDebug(kqSocket* socket, IBuffer* out) {
    DebugReply reply(out);
    if (!reply.Ok()) return;
    // This packet has no command word: the blob starts right after the tag and size, at byte 8, so
    // Header() does not fit here.
    reply.U32(kDebugTag);
    reply.U32(0);
    size_t size = 0;
    const uint8_t* bytes = DebugFile_Bytes(&size);
    // The limit keeps the blob plus its 8 leading bytes within int32_t. Without a usable blob one
    // zero word follows, making a 12-byte packet.
    if (bytes && size > 0 && size < 0x7FFFFFF0u) reply.Bytes(bytes, int32_t(size));
    else reply.U32(0);
    g_DebugConsole->Output("Debug_SendKQDebug: packet size %d\n", reply.Position());
    Debug_SendReply(socket, reply);
}
