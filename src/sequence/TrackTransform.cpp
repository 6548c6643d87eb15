// A track's local transform, shared by the evaluation and the node properties scripts write.
#include "platform/Matrix.h"
#include "sequence/TrackEvaluation.h"

// Works out a track's local matrix on the stack, then multiplies the caller's matrix by it in
// place.
void BuildTrackTransform(float matrix[16], float posx, float posy, float scalex, float scaley, float rotation,
                         float xorigin, float yorigin) {
    Matrix local;
    Matrix_SetIdentity(local);
    local.m[12] = -xorigin;
    local.m[13] = -yorigin;
    Matrix scale;
    Matrix_SetIdentity(scale);
    scale.m[0] = scalex;
    scale.m[5] = scaley;
    Matrix_MultiplySafe(local, local, scale);
    Matrix rotate;
    Matrix_SetRotationZ(rotate, rotation);
    Matrix_MultiplySafe(local, local, rotate);
    // Added after scale and rotation, so neither affects the position: origin 8, scale 2, no
    // rotation and posx 100 take m[12] from -16 to 84.
    local.m[12] += posx;
    local.m[13] += posy;
    Matrix& target = *reinterpret_cast<Matrix*>(matrix);
    Matrix_MultiplySafe(target, target, local);
}
