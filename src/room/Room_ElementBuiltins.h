// The background, sprite and sequence element builtins: creating, finding, changing, reading and
// destroying those elements on the layers of the target room, and controlling the sequence
// instances that play sequence elements. They follow the layer builtins' common rules
// (Room_LayerBuiltinArgs.h); InitLayerFunctions registers them in the table's fixed order.
// Main thread only.
#pragma once

#include "room/Room_LayerBuiltinArgs.h"

// Background elements.
LAYER_BUILTIN(F_LayerBackgroundGetId);
LAYER_BUILTIN(F_LayerBackgroundExists);
LAYER_BUILTIN(F_LayerBackgroundCreate);
LAYER_BUILTIN(F_LayerBackgroundDestroy);
LAYER_BUILTIN(F_LayerBackgroundVisible);
LAYER_BUILTIN(F_LayerBackgroundHTiled);
LAYER_BUILTIN(F_LayerBackgroundVTiled);
LAYER_BUILTIN(F_LayerBackgroundXScale);
LAYER_BUILTIN(F_LayerBackgroundYScale);
LAYER_BUILTIN(F_LayerBackgroundStretch);
LAYER_BUILTIN(F_LayerBackgroundBlend);
LAYER_BUILTIN(F_LayerBackgroundAlpha);
LAYER_BUILTIN(F_LayerBackgroundIndex);
LAYER_BUILTIN(F_LayerBackgroundSpeed);
// Registered as "layer_background_sprite" and as "layer_background_change".
LAYER_BUILTIN(F_LayerBackgroundSprite);
LAYER_BUILTIN(F_LayerBackgroundGetVisible);
LAYER_BUILTIN(F_LayerBackgroundGetSprite);
LAYER_BUILTIN(F_LayerBackgroundGetHTiled);
LAYER_BUILTIN(F_LayerBackgroundGetVTiled);
LAYER_BUILTIN(F_LayerBackgroundGetXScale);
LAYER_BUILTIN(F_LayerBackgroundGetYScale);
LAYER_BUILTIN(F_LayerBackgroundGetStretch);
LAYER_BUILTIN(F_LayerBackgroundGetBlend);
LAYER_BUILTIN(F_LayerBackgroundGetAlpha);
LAYER_BUILTIN(F_LayerBackgroundGetIndex);
LAYER_BUILTIN(F_LayerBackgroundGetSpeed);

// Sprite elements.
LAYER_BUILTIN(F_LayerSpriteGetId);
LAYER_BUILTIN(F_LayerSpriteExists);
LAYER_BUILTIN(F_LayerSpriteCreate);
LAYER_BUILTIN(F_LayerSpriteDestroy);
LAYER_BUILTIN(F_LayerSpriteChange);
LAYER_BUILTIN(F_LayerSpriteIndex);
LAYER_BUILTIN(F_LayerSpriteSpeed);
LAYER_BUILTIN(F_LayerSpriteXScale);
LAYER_BUILTIN(F_LayerSpriteYScale);
LAYER_BUILTIN(F_LayerSpriteAngle);
LAYER_BUILTIN(F_LayerSpriteBlend);
LAYER_BUILTIN(F_LayerSpriteAlpha);
LAYER_BUILTIN(F_LayerSpriteX);
LAYER_BUILTIN(F_LayerSpriteY);
LAYER_BUILTIN(F_LayerSpriteGetSprite);
LAYER_BUILTIN(F_LayerSpriteGetIndex);
LAYER_BUILTIN(F_LayerSpriteGetSpeed);
LAYER_BUILTIN(F_LayerSpriteGetXScale);
LAYER_BUILTIN(F_LayerSpriteGetYScale);
LAYER_BUILTIN(F_LayerSpriteGetAngle);
LAYER_BUILTIN(F_LayerSpriteGetBlend);
LAYER_BUILTIN(F_LayerSpriteGetAlpha);
LAYER_BUILTIN(F_LayerSpriteGetX);
LAYER_BUILTIN(F_LayerSpriteGetY);

// Sequence elements and their sequence instances.
LAYER_BUILTIN(F_LayerSequenceCreate);
LAYER_BUILTIN(F_LayerSequenceDestroy);
LAYER_BUILTIN(F_LayerSequenceExists);
LAYER_BUILTIN(F_LayerSequenceX);
LAYER_BUILTIN(F_LayerSequenceY);
LAYER_BUILTIN(F_LayerSequenceAngle);
LAYER_BUILTIN(F_LayerSequenceXScale);
LAYER_BUILTIN(F_LayerSequenceYScale);
LAYER_BUILTIN(F_LayerSequenceHeadPos);
LAYER_BUILTIN(F_LayerSequenceHeadDir);
LAYER_BUILTIN(F_LayerSequencePause);
LAYER_BUILTIN(F_LayerSequencePlay);
LAYER_BUILTIN(F_LayerSequenceSpeedScale);
LAYER_BUILTIN(F_LayerSequenceGetX);
LAYER_BUILTIN(F_LayerSequenceGetY);
LAYER_BUILTIN(F_LayerSequenceGetAngle);
LAYER_BUILTIN(F_LayerSequenceGetXScale);
LAYER_BUILTIN(F_LayerSequenceGetYScale);
LAYER_BUILTIN(F_LayerSequenceGetHeadPos);
LAYER_BUILTIN(F_LayerSequenceGetHeadDir);
LAYER_BUILTIN(F_LayerSequenceGetSequence);
LAYER_BUILTIN(F_LayerSequenceGetInstance);
LAYER_BUILTIN(F_LayerSequenceIsPaused);
LAYER_BUILTIN(F_LayerSequenceIsFinished);
LAYER_BUILTIN(F_LayerSequenceGetSpeedScale);
LAYER_BUILTIN(F_LayerSequenceGetLength);
