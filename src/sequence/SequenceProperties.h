// How the sequence objects present themselves to scripts: one class table (class name, prototype
// name and accessor rows per class), each class's prototype built by its first object and shared by
// every later one, and the accessors behind the rows. Scalar members refuse an element number;
// list members read as fresh arrays and are replaced whole (never one element at a time), checked
// item by item before anything changes. Setters that change what a cache was built from signal a
// change on the object they edit. Main thread only.
#pragma once

#include <cstdint>

class KQObjectBase;
class IKeyframeStore;

enum class SequenceClass : int32_t {
    Sequence,
    Instance,
    Track,
    ClipMaskTrack,
    ColourTrack,
    RealTrack,
    Keyframe,
    KeyData,
    AudioKey,
    BoolKey,
    ColourKey,
    GraphicKey,
    InstanceKey,
    MessageKey,
    RealKey,
    SequenceKey,
    SpriteFramesKey,
    StringKey,
    EvalNode,
    Curve,
    CurveChannel,
    CurvePoint,
    Count,
};

// Gives the object its class name, the plain-struct hooks and its class's prototype (built with
// the class's accessor rows when this is the class's first object).
void SequenceClass_Setup(KQObjectBase* obj, SequenceClass cls);
// A keyframe store as a plain struct (the shared "[[Object]]" prototype) of class
// "SequenceKeyframeStore" with its own "keyframes" accessor.
void SequenceStore_Setup(IKeyframeStore* store);
// The class's prototype, null until its first object.
KQObjectBase* SequenceClass_Prototype(SequenceClass cls);
// Forgets the prototypes (the collector's globals went, or the variable names were numbered
// anew): the next object of each class builds its own.
void SequenceClass_ForgetPrototypes();
