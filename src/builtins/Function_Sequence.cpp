// The sequence builtins: making, finding, naming, timing and destroying sequences; tracks,
// keyframes and keyframe data for scripts to assemble; reading the tracks and keyframes of a
// sequence; the objects its instance tracks name, and overriding the objects a sequence instance
// creates. Sequences are named by struct, index or exact name, tracks by struct or id; a name
// that finds nothing is silent unless the builtin says otherwise. The sequence tables and the
// object model do the work. Newer-format games only. Main thread only.
#include <cstdlib>
#include <vector>

#include "builtins/BuiltinFamily.h"
#include "builtins/Builtins.h"
#include "ds/DS_Locked.h"
#include "runtime/RValue.h"
#include "sequence/Sequence.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"
#include "world/GameHeader.h"

namespace {

// The keyframe types beyond the track types: message events and moments of a sequence.
constexpr int32_t kKeyMessageEvent = 15;
constexpr int32_t kKeyMoment = 16;

CSequence* SequenceArg(const RValue* args, int argc, int i) { return SequenceFromArgument(Arg(args, argc, i)); }
CSequenceBaseTrack* TrackArg(const RValue* args, int argc, int i) { return TrackFromArgument(Arg(args, argc, i)); }

// A new array of the track ids of a list, in list order.
void SetTrackIds(RValue& result, const CSequenceBaseTrack* first) {
    std::vector<double> ids;
    for (const CSequenceBaseTrack* t = first; t; t = t->nextTrack) ids.push_back(double(t->trackId));
    CreateRealArray(&result, int32_t(ids.size()), ids.data());
}

// ---- sequences ----

BUILTIN(F_SequenceCreate) {
    SetReal(result, -1);
    CSequence* sequence = SequenceManager::CreateSequence();
    if (!sequence) {
        RaiseRuntimeError("sequence_create() - could not create new sequence");
        return;
    }
    RValue_SetObject(&result, sequence);
}

// Sequences from the data file stay.
BUILTIN(F_SequenceDestroy) {
    if (argc != 1) {
        RaiseRuntimeError("sequence_destroy() - requires a sequence ID or object");
        return;
    }
    CSequence* sequence = SequenceArg(args, argc, 0);
    if (!sequence) {
        RaiseRuntimeError("sequence_destroy() - specified sequence not valid");
        return;
    }
    if (sequence->fromGameData) {
        RaiseRuntimeError("sequence_destroy() - can't delete a sequence created in the IDE");
        return;
    }
    SequenceManager::RemoveSequence(sequence);
}

// A struct counts while the table holds it (one of another class is no sequence); anything else
// is an index.
BUILTIN(F_SequenceExists) {
    SetReal(result, -1);
    if (argc != 1) {
        RaiseRuntimeError("sequence_exists() - requires a sequence ID or struct");
        return;
    }
    if (ArgKind(args, argc, 0) == VALUE_OBJECT) {
        KQObjectBase* obj = args[0].pObj;
        SetFlag(result, obj && obj->m_objectKind == OBJECT_KIND_SEQUENCE &&
                            SequenceManager::ContainsSequence(static_cast<CSequence*>(obj)));
        return;
    }
    SetFlag(result, SequenceManager::GetSequence(ParamI32(args, argc, 0)) != nullptr);
}

BUILTIN(F_SequenceGet) {
    SetReal(result, -1);
    if (argc != 1) {
        RaiseRuntimeError("sequence_get() - requires a sequence ID");
        return;
    }
    CSequence* sequence = SequenceArg(args, argc, 0);
    if (!sequence) {
        RaiseRuntimeError("sequence_get() - specified sequence not valid");
        return;
    }
    RValue_SetObject(&result, sequence);
}

BUILTIN(F_SequenceGetName) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "sequence_get_name")) return;
    if (const CSequence* sequence = SequenceArg(args, argc, 0)) SetText(result, sequence->name);
}

BUILTIN(F_SequenceGetLength) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "sequence_get_length")) return;
    if (const CSequence* sequence = SequenceArg(args, argc, 0)) SetReal(result, double(sequence->length));
}

BUILTIN(F_SequenceGetFps) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "sequence_get_fps")) return;
    if (const CSequence* sequence = SequenceArg(args, argc, 0)) SetReal(result, double(sequence->playbackSpeed));
}

BUILTIN(F_SequenceGetLoopmode) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "sequence_get_loopmode")) return;
    if (const CSequence* sequence = SequenceArg(args, argc, 0)) SetReal(result, double(sequence->loopmode));
}

BUILTIN(F_SequenceName) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "sequence_name")) return;
    if (CSequence* sequence = SequenceArg(args, argc, 0)) Sequence_SetName(&sequence->name, ParamText(args, argc, 1));
}

// Whole frames; below 1 is 0.
BUILTIN(F_SequenceLength) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "sequence_length")) return;
    CSequence* sequence = SequenceArg(args, argc, 0);
    if (!sequence) return;
    const int32_t length = ParamI32(args, argc, 1);
    sequence->length = length < 1 ? 0.0f : float(length);
}

// Not above 0 (NaN too) is 0.
BUILTIN(F_SequenceFps) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "sequence_fps")) return;
    CSequence* sequence = SequenceArg(args, argc, 0);
    if (!sequence) return;
    const float fps = ParamF32(args, argc, 1);
    sequence->playbackSpeed = fps > 0.0f ? fps : 0.0f;
}

// Any loop mode is stored; the head treats one it does not know as no loop mode at all.
BUILTIN(F_SequenceLoopmode) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "sequence_loopmode")) return;
    CSequence* sequence = SequenceArg(args, argc, 0);
    if (!sequence) return;
    sequence->loopmode = ParamI32(args, argc, 1);
}

BUILTIN(F_SequenceGetTracks) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "sequence_get_tracks")) return;
    if (const CSequence* sequence = SequenceArg(args, argc, 0)) SetTrackIds(result, sequence->firstTrack);
}

BUILTIN(F_SequenceGetObjects) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "sequence_get_objects")) return;
    const CSequence* sequence = SequenceArg(args, argc, 0);
    if (!sequence) return;
    int32_t count = 0;
    int32_t* objects = sequence->GetObjects(&count);
    std::vector<double> values(objects, objects + count);
    std::free(objects);
    CreateRealArray(&result, count, values.data());
}

// The sequence is on the track-path stack while the walk runs, and off it however the walk ends.
BUILTIN(F_SequenceInstanceOverrideObject) {
    SetReal(result, -1);
    if (argc != 3) {
        RaiseRuntimeError("sequence_instance_override_object() - wrong number of arguments");
        return;
    }
    const RValue* first = Arg(args, argc, 0);
    KQObjectBase* obj = RValue_Kind(first) == VALUE_OBJECT ? first->pObj : nullptr;
    if (!obj || obj->m_objectKind != OBJECT_KIND_SEQUENCE_INSTANCE) {
        RaiseRuntimeError("sequence_instance_override_object() - specified sequence instance is not valid");
        return;
    }
    auto* instance = static_cast<CSequenceInstance*>(obj);
    CSequence* sequence = SequenceManager::GetSequence(instance->sequenceIndex);
    if (!sequence) return;
    const int32_t object = ParamI32(args, argc, 1);
    const int32_t replacement = ParamI32(args, argc, 2);
    SequenceWalkScope scope(instance);
    TrackPathStack_Push(sequence);
    instance->CreateTrackInstances(sequence->firstTrack, object, replacement, -1);
}

// ---- tracks ----

// A track of the type with its keyframe store (none for clip masks, their mask and subject
// tracks and groups); there is no type 12.
BUILTIN(F_SequenceTrackNew) {
    SetReal(result, -1);
    if (argc != 1) {
        RaiseRuntimeError("sequencetrack_new() - requires a type parameter");
        return;
    }
    CSequenceBaseTrack* track = Sequence_NewTrack(ParamI32(args, argc, 0));
    if (!track) {
        RaiseRuntimeError("Unsupported track type");
        return;
    }
    RValue_SetObject(&result, track);
}

BUILTIN(F_SequenceTrackGetName) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "sequence_track_get_name")) return;
    if (const CSequenceBaseTrack* track = TrackArg(args, argc, 0)) SetText(result, track->name);
}

BUILTIN(F_SequenceTrackGetType) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "sequence_track_get_type")) return;
    if (const CSequenceBaseTrack* track = TrackArg(args, argc, 0)) SetReal(result, double(track->type));
}

BUILTIN(F_SequenceTrackGetNumKeyframes) {
    SetReal(result, 0);
    if (!CountIs(argc, 1, "sequence_track_get_numkeyframes")) return;
    if (CSequenceBaseTrack* track = TrackArg(args, argc, 0)) SetReal(result, double(track->GetNumKeyframes()));
}

BUILTIN(F_SequenceTrackGetTracks) {
    SetReal(result, 0);
    if (!CountIs(argc, 1, "sequence_track_get_tracks")) return;
    if (const CSequenceBaseTrack* track = TrackArg(args, argc, 0)) SetTrackIds(result, track->firstChild);
}

// The curve-table index of each curve embedded in the track, in the track's order.
BUILTIN(F_SequenceTrackGetAnimcurves) {
    SetReal(result, -1);
    if (!CountIs(argc, 1, "sequence_track_get_animcurves")) return;
    const CSequenceBaseTrack* track = TrackArg(args, argc, 0);
    if (!track) return;
    std::vector<double> indices;
    for (const CAnimCurve* curve : track->embeddedCurves)
        if (curve) indices.push_back(double(curve->curveIndex));
    CreateRealArray(&result, int32_t(indices.size()), indices.data());
}

// The curve index a real key's "curve_index" reports: the track's embedded curve the key names
// when it marks its curve embedded, else the table's; -1 without a curve or when it is not found.
double CurveIndexOf(const CRealTrackKey* key, const CSequenceBaseTrack* owner) {
    if (key->curveIsEmbedded) {
        const CAnimCurve* curve = owner->FindEmbeddedCurve(key->curveIndex);
        return curve ? double(curve->curveIndex) : -1.0;
    }
    return AnimCurveManager::GetCurve(key->curveIndex) ? double(key->curveIndex) : -1.0;
}

// A map of the keyframe's timing and its first key's values by track type. The keys are read from
// the track at the end of the link chain, which owns the store; a key of another class than the
// track type's (a link to a track of another type) gives the timing alone.
BUILTIN(F_SequenceTrackGetKeyframe) {
    SetReal(result, -1);
    if (!CountIs(argc, 2, "sequence_track_get_keyframe")) return;
    CSequenceBaseTrack* track = TrackArg(args, argc, 0);
    const int32_t index = ParamI32(args, argc, 1);
    if (!track || index < 0 || index >= track->GetNumKeyframes()) return;
    switch (track->type) {
        case kTrackGraphic: case kTrackAudio: case kTrackReal: case kTrackColour: case kTrackBool:
        case kTrackString: case kTrackSequence: case kTrackInstance: break;
        default: return;
    }
    CSequenceBaseTrack* owner = track->LinkChainEnd();
    const IKeyframeStore* store = owner->GetKeyframeStore();
    const KeyframeBase* keyframe = store ? store->KeyframeAt(index) : nullptr;
    if (!keyframe) return;
    std::vector<DsMapListEntry> entries = {
        {"key", double(keyframe->frame), nullptr},
        {"length", double(keyframe->length), nullptr},
        {"stretch", keyframe->stretch ? 1.0 : 0.0, nullptr},
        {"disabled", keyframe->disabled ? 1.0 : 0.0, nullptr},
    };
    const CTrackKeyBase* key = keyframe->GetFirstKey();
    switch (track->type) {
        case kTrackGraphic:
            if (auto* k = dynamic_cast<const CGraphicTrackKey*>(key)) entries.push_back({"sprite_index", double(k->spriteIndex), nullptr});
            break;
        case kTrackAudio:
            if (auto* k = dynamic_cast<const CAudioTrackKey*>(key)) {
                entries.push_back({"sound_index", double(k->soundIndex), nullptr});
                entries.push_back({"emitter_index", double(k->emitterIndex), nullptr});
                entries.push_back({"mode", double(k->playbackMode), nullptr});
            }
            break;
        case kTrackReal:
            if (auto* k = dynamic_cast<const CRealTrackKey*>(key)) {
                entries.push_back({"value", double(k->value), nullptr});
                entries.push_back({"curve_index", CurveIndexOf(k, owner), nullptr});
            }
            break;
        case kTrackColour:
            if (auto* k = dynamic_cast<const CColorTrackKey*>(key)) entries.push_back({"value", double(k->colour), nullptr});
            break;
        case kTrackBool:
            if (auto* k = dynamic_cast<const CBoolTrackKey*>(key)) entries.push_back({"value", k->value ? 1.0 : 0.0, nullptr});
            break;
        case kTrackString:
            // A key without text reads as the empty string, still a string.
            if (auto* k = dynamic_cast<const CStringTrackKey*>(key)) entries.push_back({"value", 0.0, k->value ? k->value : ""});
            break;
        case kTrackSequence:
            if (auto* k = dynamic_cast<const CSequenceTrackKey*>(key)) entries.push_back({"sequence_index", double(k->sequence), nullptr});
            break;
        case kTrackInstance:
            if (auto* k = dynamic_cast<const CInstanceTrackKey*>(key)) entries.push_back({"object_index", double(k->objectIndex), nullptr});
            break;
        default: break;
    }
    SetReal(result, double(DsMap_CreateFromEntries(entries.data(), int32_t(entries.size()))));
}

// ---- keyframes ----

KeyframeBase* NewKeyframe(int32_t type) {
    switch (type) {
        case kTrackGraphic: return new Keyframe<CGraphicTrackKey>;
        case kTrackAudio: return new Keyframe<CAudioTrackKey>;
        case kTrackReal: return new Keyframe<CRealTrackKey>;
        case kTrackColour: return new Keyframe<CColorTrackKey>;
        case kTrackBool: return new Keyframe<CBoolTrackKey>;
        case kTrackString: return new Keyframe<CStringTrackKey>;
        case kTrackSequence: return new Keyframe<CSequenceTrackKey>;
        case kTrackSpriteFrames: return new Keyframe<CSpriteFramesTrackKey>;
        case kTrackInstance: return new Keyframe<CInstanceTrackKey>;
        case kKeyMessageEvent: return new Keyframe<CMessageEventKey>;
        case kKeyMoment: return new Keyframe<CMomentEventKey>;
        default: return nullptr;
    }
}

CTrackKeyBase* NewKey(int32_t type) {
    switch (type) {
        case kTrackGraphic: return new CGraphicTrackKey;
        case kTrackAudio: return new CAudioTrackKey;
        case kTrackReal: return new CRealTrackKey;
        case kTrackColour: return new CColorTrackKey;
        case kTrackBool: return new CBoolTrackKey;
        case kTrackString: return new CStringTrackKey;
        case kTrackSequence: return new CSequenceTrackKey;
        case kTrackSpriteFrames: return new CSpriteFramesTrackKey;
        case kTrackInstance: return new CInstanceTrackKey;
        case kKeyMessageEvent: return new CMessageEventKey;
        case kKeyMoment: return new CMomentEventKey;
        default: return nullptr;
    }
}

// A keyframe at frame 0, length 0, neither stretched nor disabled, without keys.
BUILTIN(F_SequenceKeyframeNew) {
    SetReal(result, -1);
    if (argc != 1) {
        RaiseRuntimeError("sequencekeyframe_new() - requires a type parameter");
        return;
    }
    KeyframeBase* keyframe = NewKeyframe(ParamI32(args, argc, 0));
    if (!keyframe) {
        RaiseRuntimeError("Unsupported keyframe type");
        return;
    }
    RValue_SetObject(&result, keyframe);
}

// A key of the type's class with its defaults, on channel -1.
BUILTIN(F_SequenceKeyframedataNew) {
    SetReal(result, -1);
    if (argc != 1) {
        RaiseRuntimeError("sequencekeyframedata_new() - requires a type parameter");
        return;
    }
    CTrackKeyBase* key = NewKey(ParamI32(args, argc, 0));
    if (!key) {
        RaiseRuntimeError("Unsupported keyframe type");
        return;
    }
    RValue_SetObject(&result, key);
}

const BuiltinRow kRows[] = {
    {"sequence_create", F_SequenceCreate, 0},
    {"sequence_destroy", F_SequenceDestroy, 1},
    {"sequence_exists", F_SequenceExists, 1},
    {"sequence_get", F_SequenceGet, 1},
    {"sequence_get_name", F_SequenceGetName, 1},
    {"sequence_get_length", F_SequenceGetLength, 1},
    {"sequence_get_fps", F_SequenceGetFps, 1},
    {"sequence_get_loopmode", F_SequenceGetLoopmode, 1},
    {"sequence_name", F_SequenceName, 2},
    {"sequence_length", F_SequenceLength, 2},
    {"sequence_fps", F_SequenceFps, 2},
    {"sequence_loopmode", F_SequenceLoopmode, 2},
    {"sequence_get_tracks", F_SequenceGetTracks, 1},
    {"sequence_get_objects", F_SequenceGetObjects, 1},
    {"sequence_instance_override_object", F_SequenceInstanceOverrideObject, 3},
    {"sequence_track_new", F_SequenceTrackNew, 1},
    {"sequence_track_get_name", F_SequenceTrackGetName, 1},
    {"sequence_track_get_type", F_SequenceTrackGetType, 1},
    {"sequence_track_get_numkeyframes", F_SequenceTrackGetNumKeyframes, 1},
    {"sequence_track_get_tracks", F_SequenceTrackGetTracks, 1},
    {"sequence_track_get_animcurves", F_SequenceTrackGetAnimcurves, 1},
    {"sequence_track_get_keyframe", F_SequenceTrackGetKeyframe, 2},
    {"sequence_keyframe_new", F_SequenceKeyframeNew, 1},
    {"sequence_keyframedata_new", F_SequenceKeyframedataNew, 1},
};

}  // namespace

void Builtins_RegisterSequence() {
    if (g_GameHeader.newerFormat) RegisterRows(kRows);
}
