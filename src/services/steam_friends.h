// The overlay and the users on the Steam client: the standing callback that follows the
// overlay's state, the overlay's dialogs, and other users' persona names, which answer through a
// "user_persona_name" Steam event when Steam already knows them.
// Main thread only. Operations expect Steam initialised and the friends interface present (the
// builtins check both).
#pragma once

#include <cstdint>

#include "services/SteamApi.h"

// ---- feature start and stop (handed to the binding) ----
void Steam_Friends_Init();
void Steam_Friends_Shutdown();

// Whether the overlay shows, as the last GameOverlayActivated_t said.
bool Steam_IsOverlayActivated();
// Opens the overlay on dialog 0 to 5 ("Friends" .. "Achievements"); false for any other index.
bool Steam_ActivateOverlay(int32_t index);
// Asks for the user's persona name; the request id. A name Steam knows is posted at once as the
// "user_persona_name" event; a name still fetched posts nothing.
int32_t Steam_GetUserPersonaName(SteamId_t user);
