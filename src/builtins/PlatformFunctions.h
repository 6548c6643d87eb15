// The platform family: its registration (the "Ondrel.." group, with the shared stub answering for
// other platforms' functions), its shutdown, the platform hooks that have no effect here, and the
// achievement cache with its sender (Function_Achievement.cpp).
#pragma once

#include <cstdint>

// Registers the whole "Ondrel.." group but the Windows store: the purchases, the platform
// builtins in their groups, the other platforms' names on the shared stub, then the runtime's
// internal builtins. Loads the achievement cache first.
void InitPlatformFunctions();
// Writes the achievement cache back to its file.
void PlatformFunctions_Shutdown();
// The four allowed orientations of options.ini and os_lock_orientation: no effect here.
void Display_SetOrientations(const int32_t orientations[4]);
// Always 0 (landscape) here.
int32_t Display_GetOrientation();

// ---- the groups of the platform family, in their registration order ----
void Builtins_RegisterAchievements();
void Builtins_RegisterCloud();
void Builtins_RegisterStoreRating();
void Builtins_RegisterRetiredSocial();
void Builtins_RegisterAnalytics();
void Builtins_RegisterPhoneTiles();
// The other platforms' names on the shared stub (the gxc_ input recording sits among them).
void Builtins_RegisterPlatformStubs();

// ---- the achievement cache: "playerachievementcache.dat" in the save area ----
// Records: kind (u32 LE), name and a 0 byte, value (u32 LE). At most 2,049 entries are held.
inline constexpr int32_t kCloudEventSubtype = 67;
// Empties the list and forgets the sender's state (each start-up pass).
void AchievementCache_Reset();
// Reads the file when the list is empty; a record cut short is dropped. Writes nothing.
void AchievementCache_Load();
// Appends an entry and writes the file; false (nothing kept) when more than 2,048 are held.
bool AchievementCache_Add(int32_t kind, const char* name, uint32_t value);
// Writes every entry; an empty list leaves the file as it is.
void AchievementCache_Save();
int32_t AchievementCache_Count();
bool Achievement_ServiceAvailable();
// One step of the sender under "comsachievementcache"; nothing while no service is available.
void AchievementSender_Step();
// What a platform cloud service reports for a finished request: the cloud event (subtype 67) with
// its map {id, status, description, resultString, errorString}.
void Cloud_ResultCallback(int32_t id, int32_t status, const char* block, int32_t size, int32_t offset);
