// Registration entry points of the builtin families that live in this library, and the few
// operations of those families that other modules call. Each Builtins_Register* appends its
// family's names to the builtin table once per start-up pass (InitTXLFunctions calls them in its
// fixed groups); a name is registered by exactly one family. Main thread only.
#pragma once

#include <cstdint>
#include <string>

// Hands every builtin family of the player (this library's and those below it) to the runner's
// registrars; the program calls it once before start-up (later calls do nothing).
void Builtins_Install();
// Hands the builtin-variable families served here to the machine's registry (Builtins_Install
// does; later calls change nothing).
void Builtins_RegisterVariables();

// The builtin-variable families: physics (phy_ of an instance's body), the run's game state,
// input and environment, and the current room with its background and view slots.
void Builtins_RegisterPhysicsVariables();
void Builtins_RegisterGameStateVariables();
void Builtins_RegisterInputVariables();
void Builtins_RegisterRoomVariables();

class CInstance;
struct RValue;

// The instance family: creation, copy, change, destroy, find, count, (de)activation.
void Builtins_RegisterInstance();
// The room and game family: room-order queries, transitions, sleep, scheduler period, saved games.
void Builtins_RegisterRoomGame();
// The room and game requests: room_goto, room_goto_next, room_goto_previous, room_restart,
// game_restart, game_end.
void Builtins_RegisterGameRequests();
// The runner's own "Misc.." builtin: txl_release_mode.
void Builtins_RegisterTxl();
// Two handlers of the "Misc.." family that live beside what they call: event_perform_async and
// show_debug_message.
void F_EventPerformAsync(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ShowDebugMessage(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// More of the "Misc.." family in files of their own: show_debug_overlay and debug_event
// (Function_Debug.cpp), the clipboard and the native handles (Function_Clipboard.cpp).
void F_ShowDebugOverlay(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DebugEvent(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ClipboardHasText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ClipboardGetText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_ClipboardSetText(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowHandle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_WindowDevice(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// The sound system's 96 builtins (the "Sound.." group).
void Builtins_RegisterAudio();
// The asset builtins of the resource family: asset_get_index and asset_get_type, the asset tag
// builtins and tag_get_assets / tag_get_asset_ids.
void Builtins_RegisterAsset();
// Makes AssetFindByName the virtual machine's asset lookup and AssetGetName the tag store's.
void Builtins_InstallAssetLookup();
// The index of the first asset whose name equals the text (for scripts the function id, 100000
// plus the index) with its type in `type`; -1 with `type` untouched when no registry holds it.
// Backgrounds are type 9 (tile sets) in newer-format games, 4 in older ones.
int32_t AssetFindByName(const char* name, int32_t* type);
// The name of the asset of that index and type (0 to 12; 4 and 9 alike; a script by index or
// function id), or null when there is none. The text belongs to the registry.
const char* AssetGetName(int32_t index, int32_t type);
// The physics builtins ("Physics.." group): the world, fixture definitions, bodies and
// joints (the two debug drawing rows still to come).
void Builtins_RegisterPhysics();
// The particle and effect builtins ("Particle.." group; the three layer ones in newer-format games).
void Builtins_RegisterParticle();
// The 29 gamepad builtins; then the controller mapping database's start-up loading.
void Builtins_RegisterGamepad();
// The path resource builtins (path_add, path_get_x, path_rotate, ...), of the resource family.
void Builtins_RegisterPath();
// path_start and path_end, of the game family's motion builtins.
void Builtins_RegisterPathFollowing();
// The resource family's object, room, script and timeline builtins (room views and cameras only
// for newer-format games).
void Builtins_RegisterResource();
// The resource family's sequence builtins: sequences, their tracks and keyframes, and playing
// sequences (newer-format games only).
void Builtins_RegisterSequence();
// The resource family's animation-curve builtins (newer-format games only).
void Builtins_RegisterAnimCurve();
// The sprite builtins of the resource family: run-time sprites (sprite_add, sprite_replace,
// sprite_duplicate, ...), the registry's questions, bounding boxes, speeds, collision masks,
// nine-slice settings and texture prefetching.
void Builtins_RegisterSprite();
// Every instance of the current room (active and inactive) showing the sprite recomputes its box.
void Instances_RefreshSpriteBounds(int32_t index);
// The value-kind family: is_ predicates, typeof/instanceof, conversions, methods, weak references.
void Builtins_RegisterType();
// The maths family (rounding, trigonometry, aggregates, geometry, tolerance, random numbers).
void Builtins_RegisterMath();
// The string family (text of values, measuring, searching, cutting, replacing, case, filters).
void Builtins_RegisterString();
// The array family (create, measure, read and write elements, resize, insert, delete, sort).
void Builtins_RegisterArray();
// The "Math.." group: the maths, string, array and value-kind families.
void Builtins_RegisterMathGroup();
// Degrees to radians in double precision (x * pi / 180), as the degtorad builtin computes it.
double DegToRad(double x);

// The function id a function value runs (100000 + script index, or a builtin index), -1 when the
// value holds no function object or the tables hold neither; method_get_index's answer.
int32_t ScriptIdOfValue(const RValue* value);

// The keyboard and mouse family ("Interaction.." group); the virtual-keyboard names only for
// newer-format games.
void Builtins_RegisterInteraction();
// The dialog family, registered by Builtins_RegisterInteraction after the input builtins.
void Builtins_RegisterDialog();
// The high-score and splash family, registered by Builtins_RegisterInteraction after the dialogs.
void Builtins_RegisterHighscore();
// The 22 gesture settings builtins, the last of the interaction family; newer-format games only.
void Builtins_RegisterGesture();
// What the splash builtins last set; nothing in the player reads it but the builtins themselves.
struct SplashSettings {
    bool hasCaption = false;
    std::string caption;
    bool fullscreen = false;
    bool border = true;
    int32_t width = 640;
    int32_t height = 480;
    bool adapt = true;
    bool top = true;
    int32_t colour = 0;
    bool main = true;
    double scale = -1.0;
    bool cursor = true;
    bool interrupt = true;
    bool stopKey = true;
    bool stopMouse = true;
};
const SplashSettings& Splash_Settings();
// The in-app purchase, Windows store and push notification families: none of these services
// exists here, so each answers with a fixed result (the push family in the "Shaders.." group, the
// purchases first and the Windows store last in the "Ondrel.." group).
void Builtins_RegisterIap();
void Builtins_RegisterWinStore();
void Builtins_RegisterPush();
// The camera and view builtins: registered during subsystem initialisation, before every group,
// so they take the first builtin ids.
void Builtins_RegisterCamera();
// The vertex format builtins ("Shaders.." group).
void Builtins_RegisterVertexFormat();
// Whether a button of a pointer device (0 to 9) is held, went down or went up this step, as a real
// in `result`: button 0 means no button, -1 any of buttons 1 to 5. self and other are not read.
void CheckMouseButton(RValue& result, CInstance* self, CInstance* other, int32_t button, int32_t device);
void CheckMouseButtonPressed(RValue& result, CInstance* self, CInstance* other, int32_t button, int32_t device);
void CheckMouseButtonReleased(RValue& result, CInstance* self, CInstance* other, int32_t button, int32_t device);
// Written by device_mouse_dbclick_enable; nothing else reads it.
extern bool g_MouseDoubleClickEnabled;

// The geometry builtins on numbers and the caller's grid and distance tests, of the game family.
void Builtins_RegisterPosition();
// Barycentric containment in 32-bit floats: the edges from the first vertex count as inside, the
// edge between the second and third as outside; a degenerate triangle holds no point.
bool PointInTriangle(float px, float py, float x1, float y1, float x2, float y2, float x3, float y3);
// The motion builtins of the calling instance and the place tests (place_free, place_empty,
// place_meeting), of the game family.
void Builtins_RegisterMotion();
// The collision and position queries (collision_*, instance_place, instance_position, their list
// forms, position_empty/meeting/change/destroy), of the game family.
void Builtins_RegisterCollision();

// The "DS.." group: ds_set_precision and ds_exists, then the stack, queue, list, map, priority
// queue and grid families (builtins/DsArgs.h), then the script runtime's JSON object.
void Builtins_RegisterDs();
// The buffer family ("Buffers.." group; makes the buffer table's locks first).
void Builtins_RegisterBuffer();
// The asynchronous buffer saves and loads, registered after the buffer family.
void Builtins_RegisterBufferAsync();
// The vertex buffers (vertex_*), registered after the buffer families; binds the checked writers
// and gives the writer swap of txl_release_mode its binder.
void Builtins_RegisterVertex();
