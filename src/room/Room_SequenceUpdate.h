// The sequences' frame update (SequenceManagerUpdate, sequence/Sequence.h) as the rooms run it,
// and the root transform it gives a sequence element's evaluation.
#pragma once

class CSequence;
struct CLayerSequenceElement;

// T(-origin) S(xscale, yscale) R(angle) T(x + layer x offset, y + layer y offset) of the element
// playing the sequence (row vectors); the identity when every setting is at its default.
void SequenceElement_Transform(const CLayerSequenceElement* element, const CSequence* sequence,
                               float out[16]);
