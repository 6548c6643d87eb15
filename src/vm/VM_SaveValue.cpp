// Saved-game value encoding. The kind word is written whole and matched whole, so a value whose
// kind carries high bits travels as "other kind" (its kind only). Two departures from the plain
// layout keep a save readable: an array value without an array writes length 0 (it would
// otherwise leave its reader one word out of step), and an array nested deeper than the reader's
// bound (or a self-containing one) is not written at all: the write raises a runtime error and
// fails, so no save holds a level its reader would refuse or a level left out. Kinds whose payload is
// not written (structs, methods, accessors, iterators, vectors) read back as undefined, and so does
// a word with high bits over such a kind or over an unknown one. All arrays of one value share
// one element budget from the bytes left, so nesting cannot multiply what a short save allocates.
#include "vm/VM_SaveValue.h"

#include "runtime/Object.h"
#include "vm/ValueStream.h"
#include "vm/Code_Convert.h"
#include "vm/VM_Errors.h"
#include "vm/VM_Slots.h"

namespace {

RValue MakeInt(uint32_t kind, int64_t payload) {
    RValue v;
    v.v64 = payload;
    v.flags = 0;
    v.kind = kind;
    return v;
}

RValue MakeReal(double d) {
    RValue v;
    v.val = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}

bool Put(ValueStream* buffer, int32_t type, const RValue& v) { return buffer->Write(type, &v) == kBufferDone; }

bool WriteValue(const RValue* value, ValueStream* buffer, int32_t depth) {
    const uint32_t kind = value->kind;
    if (kind == VALUE_ARRAY && depth >= kSaveValueMaxDepth) {
        RaiseRuntimeError("Unable to save arrays nested more than %d deep", kSaveValueMaxDepth);
        return false;
    }
    if (!Put(buffer, BUFFER_U32, MakeReal(double(kind)))) return false;
    switch (kind) {
        case VALUE_REAL:
        case VALUE_BOOL: return Put(buffer, BUFFER_F64, MakeReal(value->val));
        case VALUE_STRING: {
            RValue text;
            text.pRefString = value->pRefString;
            text.flags = 0;
            text.kind = VALUE_STRING;
            if (!text.pRefString || !text.pRefString->Text()) {
                RValue empty = MakeInt(VALUE_STRING, 0);
                empty.pRefString = RefString_Create("");
                const bool ok = Put(buffer, BUFFER_STRING, empty);
                RValue_Free(&empty);
                return ok;
            }
            return Put(buffer, BUFFER_STRING, text);
        }
        case VALUE_ARRAY: {
            const RefDynamicArrayOfRValue* array = value->pRefArray;
            const int32_t length = array ? array->m_length : 0;
            if (!Put(buffer, BUFFER_S32, MakeInt(VALUE_INT32, uint32_t(length)))) return false;
            for (int32_t i = 0; i < length; ++i)
                if (!WriteValue(&array->m_items[i], buffer, depth + 1)) return false;
            return true;
        }
        case VALUE_PTR:
        case VALUE_INT64: return Put(buffer, BUFFER_U64, MakeInt(VALUE_INT64, value->v64));
        case VALUE_INT32: return Put(buffer, BUFFER_S32, MakeInt(VALUE_INT32, uint32_t(value->v32)));
        default: return true;
    }
}

// `budget` is how many array elements the value may still make: every element takes at least its
// four-byte kind word, so all the arrays of one value together can hold no more than the bytes
// left allow. Bounding each array alone would let nested arrays claim the same bytes again at
// every level (a short save making gigabytes before it ran out).
bool ReadValue(RValue* value, ValueStream* buffer, int32_t depth, int64_t& budget) {
    RValue scratch = MakeInt(VALUE_UNDEFINED, 0);
    auto failed = [&] {
        RValue_Free(&scratch);
        RValue_SetUndefined(value);
        return false;
    };
    if (buffer->Read(BUFFER_S32, &scratch) != kBufferDone) return failed();
    const uint32_t kind = uint32_t(scratch.v32);
    switch (kind) {
        case VALUE_REAL:
        case VALUE_BOOL: {
            if (buffer->Read(BUFFER_F64, &scratch) != kBufferDone) return failed();
            RValue_Free(value);
            value->val = scratch.val;
            value->flags = 0;
            value->kind = kind;
            return true;
        }
        case VALUE_STRING: {
            if (buffer->Read(BUFFER_STRING, &scratch) != kBufferDone) return failed();
            // A text that ran into the end of the buffer lost its terminator: the data was cut.
            if (buffer->PastEnd()) return failed();
            RValue_Free(value);
            *value = scratch;  // the new string's one reference moves into the value
            return true;
        }
        case VALUE_ARRAY: {
            if (depth >= kSaveValueMaxDepth) return failed();
            if (buffer->Read(BUFFER_S32, &scratch) != kBufferDone) return failed();
            const int32_t length = scratch.v32;
            if (length < 0 || length > buffer->BytesLeft() / 4 || length > budget) return failed();
            budget -= length;
            RefDynamicArrayOfRValue* array = NewArrayObject();
            if (!array || (length > 0 && !Array_Grow(array, length))) {
                if (array) RValue_ReleaseArray(array);
                return failed();
            }
            for (int32_t i = 0; i < length; ++i) {
                if (!ReadValue(&array->m_items[i], buffer, depth + 1, budget)) {
                    RValue_ReleaseArray(array);
                    return failed();
                }
            }
            RValue_Free(value);
            value->pRefArray = array;
            value->flags = 0;
            value->kind = VALUE_ARRAY;
            return true;
        }
        case VALUE_PTR:
        case VALUE_INT64: {
            if (buffer->Read(BUFFER_U64, &scratch) != kBufferDone) return failed();
            RValue_Free(value);
            value->v64 = scratch.v64;
            value->flags = 0;
            value->kind = kind;
            return true;
        }
        case VALUE_INT32: {
            if (buffer->Read(BUFFER_S32, &scratch) != kBufferDone) return failed();
            RValue_Free(value);
            value->v64 = 0;
            value->v32 = scratch.v32;
            value->flags = 0;
            value->kind = VALUE_INT32;
            return true;
        }
        case VALUE_OBJECT:
        case VALUE_ACCESSOR:
        case VALUE_ITERATOR:
        case VALUE_VEC3:
        case VALUE_VEC4:
        case VALUE_VEC44:
            // Written as the kind alone: a value of a kind that needs its payload cannot come
            // back, and a null payload under such a kind would be followed by the first use.
            RValue_SetUndefined(value);
            return true;
        default:
            // Any other word comes back whole with an empty payload, but only when its kind
            // needs no payload: from a damaged save, a string, array or object kind behind high
            // bits (or an unknown kind) would be a reference kind with a null pointer.
            switch (kind & kKindMask) {
                case VALUE_REAL:
                case VALUE_PTR:
                case VALUE_UNDEFINED:
                case VALUE_INT32:
                case VALUE_INT64:
                case VALUE_NULL:
                case VALUE_BOOL:
                case VALUE_UNSET:
                    RValue_Free(value);
                    value->v64 = 0;
                    value->flags = 0;
                    value->kind = kind;
                    return true;
                default: RValue_SetUndefined(value); return true;
            }
    }
}

}  // namespace

bool WriteValueToBuffer(const RValue* value, ValueStream* buffer) {
    return value && buffer && WriteValue(value, buffer, 0);
}

bool ReadValueFromBuffer(RValue* value, ValueStream* buffer) {
    if (!value) return false;
    if (!buffer) {
        RValue_SetUndefined(value);
        return false;
    }
    int64_t budget = buffer->BytesLeft() / 4;
    return ReadValue(value, buffer, 0, budget);
}
