// Sequence playback: 1,000 sequence elements of one 20-track sequence (4 graphic tracks, each with
// position, scale, rotation and image_blend children of 8 linear keyframes, the fourth keyframe of
// every child driven by an animation curve) at staggered heads, SequenceManagerUpdate once per
// frame without drawing. Side by side in one run:
// - Godot 3 (Debian `godot3-server`, headless) advancing 1,000 AnimationPlayers, each over one
//   shared Animation with the same 16 value tracks (position, scale, rotation_degrees, modulate of
//   4 Sprite nodes) and the same keys (the curve's points become keys), only the advance calls
//   timed, inside GDScript, in the CPU time of Godot's main thread (GDScript has no CPU clock:
//   the script reads the kernel's /proc/self/schedstat, nanoseconds on the CPU);
// - the floor: the bytes the update must read and write per frame (each element, its sequence
//   instance and its four evaluation nodes, read once and written once), timed as a memcpy of that
//   many bytes in this run.
// The outputs compared: after the first update, sums of every evaluated value (x, y, x scale,
// y scale, rotation, the four colour channels, plain and weighted by the instance) on both sides,
// within the tolerance of a value times the count. Each side: a warm-up, then the best of 5 runs of
// `kFrames` frames; the two sides take turns three times and each keeps its best.
// Prints milliseconds per frame, the memory of the 1,000 players on both sides and the ratios
// ours/Godot and ours/floor; exits 1 when the sums disagree.
// `--check [N]` builds N elements (10), runs one update and checks the sums against the keys' values
// worked out here (no timing, no Godot). `--ours` times our side alone over 3,000 frames (for a
// profiler); `--godot-script N` prints Godot's script for N players.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "BenchChild.h"
#include "BenchSetup.h"
#include "BestOf.h"
#include "room/Room_Class.h"
#include "room/Room_Layers.h"
#include "runtime/GC.h"
#include "runtime/GCState.h"
#include "runtime/Object.h"
#include "runtime/RuntimeServices.h"
#include "sequence/ParameterTracks.h"
#include "sequence/Sequence.h"
#include "sprites/Sprite_Main.h"
#include "vm/Code_Main.h"

namespace {

constexpr int kInstances = 1000;
constexpr int kGraphics = 4;
constexpr int kKeys = 8;
constexpr int kKeySpacing = 8;  // frames between keyframes
constexpr float kLength = float(kKeys * kKeySpacing);
constexpr int kCurveKey = 3;  // the keyframe of every parameter track driven by a curve
constexpr int kFrames = 100;
constexpr int kReps = 5;
constexpr int kRounds = 3;

// The four parameter tracks of a graphic track, with their channel counts; colours go in rows
// alpha, red, green, blue as the colour track keeps them.
enum Param { kPosition, kScale, kRotation, kBlend, kParams };
constexpr int kChannels[kParams] = {2, 2, 1, 4};

// Every key value: [graphic][param][key][channel]; the curve's middle point per [graphic][param][channel].
float gValue[kGraphics][kParams][kKeys][4];
float gCurveMiddle[kGraphics][kParams][4];

float Range(XorShift32& r, float lo, float hi) { return lo + (hi - lo) * float(r.Next() % 10001) / 10000.0f; }

void MakeValues() {
    XorShift32 r{2024};
    for (int g = 0; g < kGraphics; ++g)
        for (int p = 0; p < kParams; ++p) {
            for (int k = 0; k < kKeys; ++k)
                for (int c = 0; c < kChannels[p]; ++c) {
                    float v = 0;
                    switch (p) {
                        case kPosition: v = Range(r, 0, 400); break;
                        case kScale: v = Range(r, 0.5f, 2); break;
                        case kRotation: v = Range(r, -180, 180); break;
                        // Whole bytes, so both sides start from the same colours.
                        default: v = float(r.Next() % 256) / 255.0f; break;
                    }
                    gValue[g][p][k][c] = v;
                }
            for (int c = 0; c < kChannels[p]; ++c) {
                // Off the straight line between the curve keyframe's neighbours.
                const float a = gValue[g][p][kCurveKey][c], b = gValue[g][p][kCurveKey + 1][c];
                gCurveMiddle[g][p][c] = p == kBlend ? float(r.Next() % 256) / 255.0f : a + 0.8f * (b - a);
            }
        }
}

// The stagger of instance i: heads 0.05 .. 63.95 frames, none on a whole frame (a head that lands
// on the sequence's end wraps on our side and may stay a rounding short of it in Godot's seconds).
float StartHead(int i) { return float((i * 37) % 640) / 10.0f + 0.05f; }

// ---- our side ----

CSprite gSprite;
CSprite* gSpriteList[1] = {&gSprite};
CSequenceGraphicTrack* gGraphicTracks[kGraphics];

// The collector's set-up of a loaded game: the global object and its container of engine-held
// objects, made in generation 4 as the loader makes them.
void InitRuntime() {
    g_RuntimeGameRunning = true;
    for (int32_t i = 0; i < kGCGenerations; ++i) g_GC.generations[i].index = i;
    GCSetNewObjectGeneration(4);
    KQObjectBase* global = NewScriptObject(0, VALUE_UNSET, OBJECT_KIND_PLAIN, false);
    global->AddObject("ObjectContainer", GCContainer_Create(), 0);
    GCSetGlobalObject(global);
    GCSetNewObjectGeneration(0);
    gSprite.xOrigin = gSprite.yOrigin = 16;
    gSprite.width = gSprite.height = 32;
    gSprite.frameCount = 1;
    g_SpriteItems = gSpriteList;
    g_SpriteCount = 1;
}

// A curve of the table with a channel per row through (0, first), (0.5, middle), (1, last), as
// the loader makes a sequence's curves; values in the track's units (colour rows in bytes).
CAnimCurve* MakeCurve(int g, int p) {
    CAnimCurve* curve = AnimCurveManager::CreateCurve();
    const float scale = p == kBlend ? 255.0f : 1.0f;
    for (int c = 0; c < kChannels[p]; ++c) {
        auto* channel = new CAnimCurveChannel;
        curve->AddChannel(channel);
        channel->curveType = 0;
        const float ys[3] = {gValue[g][p][kCurveKey][c], gCurveMiddle[g][p][c], gValue[g][p][kCurveKey + 1][c]};
        for (int i = 0; i < 3; ++i) {
            auto* point = new CCurvePoint;
            channel->AddPoint(point);
            point->posx = 0.5f * float(i);
            point->value = ys[i] * scale;
        }
    }
    return curve;
}

uint32_t PackColour(const float rgba[4]) {
    // Rows are alpha, red, green, blue; a colour key holds red in the low byte, alpha on top.
    auto byte = [](float v) { return uint32_t(std::lround(v * 255.0f)); };
    return byte(rgba[1]) | byte(rgba[2]) << 8 | byte(rgba[3]) << 16 | byte(rgba[0]) << 24;
}

CSequenceParameterTrack* MakeParameterTrack(int g, int p) {
    static const int32_t kSubTypes[kParams] = {kSubTypePosition, kSubTypeScale, kSubTypeRotation, kSubTypeImageBlend};
    static const char* const kNames[kParams] = {"position", "scale", "rotation", "image_blend"};
    CSequenceParameterTrack* track;
    if (p == kBlend) {
        auto* t = static_cast<CSequenceColorTrack*>(Sequence_NewTrack(kTrackColour));
        for (int k = 0; k < kKeys; ++k) {
            KeyChannelMap map;
            auto* key = new CColorTrackKey;
            key->channel = 0;
            key->colour = PackColour(gValue[g][p][k]);
            if (k == kCurveKey) key->curveIndex = MakeCurve(g, p)->curveIndex;
            KeyChannelMap_Set(map, 0, key);
            t->keyframeStore->AddKeyframe(float(k * kKeySpacing), k == kCurveKey ? kKeySpacing : 1, false, false, map);
        }
        track = t;
    } else {
        auto* t = static_cast<CSequenceRealTrack*>(Sequence_NewTrack(kTrackReal));
        const int32_t curve = MakeCurve(g, p)->curveIndex;
        for (int k = 0; k < kKeys; ++k) {
            KeyChannelMap map;
            for (int c = 0; c < kChannels[p]; ++c) {
                auto* key = new CRealTrackKey;
                key->channel = c;
                key->value = gValue[g][p][k][c];
                if (k == kCurveKey) key->curveIndex = curve;
                KeyChannelMap_Set(map, c, key);
            }
            t->keyframeStore->AddKeyframe(float(k * kKeySpacing), k == kCurveKey ? kKeySpacing : 1, false, false, map);
        }
        track = t;
    }
    Sequence_SetName(&track->name, kNames[p]);
    track->subType = kSubTypes[p];
    track->interpolation = 1;
    return track;
}

CSequence* MakeSequence() {
    CSequence* seq = SequenceManager::CreateSequence();
    Sequence_SetName(&seq->name, "seq_bench");
    seq->length = kLength;
    seq->loopmode = 1;
    seq->playbackSpeed = 30;
    seq->playbackSpeedType = 0;
    // Added at the head of the list: graphic 0 ends first.
    for (int g = kGraphics - 1; g >= 0; --g) {
        auto* graphic = static_cast<CSequenceGraphicTrack*>(Sequence_NewTrack(kTrackGraphic));
        Sequence_SetName(&graphic->name, ("sprite" + std::to_string(g)).c_str());
        KeyChannelMap map;
        auto* key = new CGraphicTrackKey;
        key->channel = 0;
        key->spriteIndex = 0;
        KeyChannelMap_Set(map, 0, key);
        graphic->keyframeStore->AddKeyframe(0, kLength, false, false, map);
        for (int p = kParams - 1; p >= 0; --p) graphic->AddChild(MakeParameterTrack(g, p));
        seq->AddTrack(graphic);
        gGraphicTracks[g] = graphic;
    }
    return seq;
}

CRoom gRoom;
std::vector<CLayerSequenceElement*> gElements;

void MakeElements(const CSequence* seq, int count) {
    g_CurrentRoom = &gRoom;
    CLayer* layer = Layer_Create(&gRoom, 0, "sequences");
    for (int i = 0; i < count; ++i) {
        CLayerSequenceElement* e = Layer_NewSequenceElement();
        e->m_sequenceIndex = seq->sequenceIndex;
        e->m_headPosition = StartHead(i);
        Layer_AddElement(&gRoom, layer, e, true);
        gElements.push_back(e);
    }
}

// The nine sums (x, y, x scale, y scale, rotation, red, green, blue, alpha), then the same nine
// weighted by (instance mod 7) + 1.
struct Sums {
    double v[18] = {};
    int nodes = 0;
    void Add(int instance, const float values[9]) {
        for (int i = 0; i < 9; ++i) {
            v[i] += values[i];
            v[9 + i] += double(values[i]) * double(instance % 7 + 1);
        }
        ++nodes;
    }
};

Sums OurSums() {
    Sums s;
    for (size_t i = 0; i < gElements.size(); ++i) {
        const CSequenceInstance* inst = SequenceManager::GetInstance(gElements[i]->m_instanceIndex);
        for (const TrackEvalNode* n = inst ? inst->activeTracks : nullptr; n; n = n->nextNode) {
            const float values[9] = {n->posx,           n->posy,           n->scalex,         n->scaley,        n->rotation,
                                     n->colormultiply[0], n->colormultiply[1], n->colormultiply[2], n->colormultiply[3]};
            s.Add(int(i), values);
        }
    }
    return s;
}

// The value of a parameter channel at a head, from the keys as set up (not through the sequence).
float ExpectedValue(int g, int p, int c, float head) {
    if (head >= float((kKeys - 1) * kKeySpacing)) return gValue[g][p][kKeys - 1][c];
    const int k = int(head) / kKeySpacing;
    const float t = (head - float(k * kKeySpacing)) / float(kKeySpacing);
    const float a = gValue[g][p][k][c], b = gValue[g][p][k + 1][c];
    if (k != kCurveKey) return a + (b - a) * t;
    const float m = gCurveMiddle[g][p][c];
    return t < 0.5f ? a + (m - a) * 2 * t : m + (b - m) * (2 * t - 1);
}

Sums ExpectedSums(int count, float advance) {
    Sums s;
    for (int i = 0; i < count; ++i) {
        const float head = std::fmod(StartHead(i) + advance, kLength);
        for (int g = 0; g < kGraphics; ++g) {
            float values[9];
            for (int c = 0; c < 2; ++c) values[c] = ExpectedValue(g, kPosition, c, head);
            for (int c = 0; c < 2; ++c) values[2 + c] = ExpectedValue(g, kScale, c, head);
            values[4] = ExpectedValue(g, kRotation, 0, head);
            for (int c = 0; c < 3; ++c) values[5 + c] = ExpectedValue(g, kBlend, 1 + c, head);
            values[8] = ExpectedValue(g, kBlend, 0, head);
            s.Add(i, values);
        }
    }
    return s;
}

// Each sum within its values' tolerance times the values counted (colours: a step of the byte
// our colour track keeps); the largest difference over the tolerance into *worst.
bool SumsAgree(const Sums& a, const Sums& b, double* worst, int* worstAt) {
    static const double kTolerance[9] = {0.02, 0.02, 1e-4, 1e-4, 0.02, 1.5 / 255, 1.5 / 255, 1.5 / 255, 1.5 / 255};
    *worst = 0;
    *worstAt = 0;
    if (a.nodes != b.nodes) return false;
    for (int i = 0; i < 18; ++i) {
        const double allowed = kTolerance[i % 9] * a.nodes * (i < 9 ? 1 : 7);
        const double share = std::fabs(a.v[i] - b.v[i]) / allowed;
        if (share > *worst) *worst = share, *worstAt = i;
    }
    return *worst <= 1.0;
}

long ResidentKb() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// ---- Godot ----

const char kGodotScript[] = R"GD(extends SceneTree
# One Animation of 16 value tracks shared by COUNT AnimationPlayers over 4 Sprites each, advanced
# by hand; only the advance calls are timed, in CPU time.
const COUNT = @COUNT@
const FRAMES = @FRAMES@
const REPS = @REPS@
const LENGTH = @LENGTH@
const HEADS = [@HEADS@]
# Per sprite and property: key times (frames) and values.
const KEYS = [@KEYS@]
const PROPS = ["position", "scale", "rotation_degrees", "modulate"]

func make_animation():
	var a = Animation.new()
	a.length = LENGTH / 30.0
	a.loop = true
	for g in range(4):
		for p in range(4):
			var t = a.add_track(Animation.TYPE_VALUE)
			a.track_set_path(t, NodePath("S%d:%s" % [g, PROPS[p]]))
			a.track_set_interpolation_type(t, Animation.INTERPOLATION_LINEAR)
			a.track_set_interpolation_loop_wrap(t, false)
			a.value_track_set_update_mode(t, Animation.UPDATE_CONTINUOUS)
			var keys = KEYS[g * 4 + p]
			for k in keys:
				var v = k[1]
				if p == 0 or p == 1:
					v = Vector2(k[1], k[2])
				elif p == 3:
					v = Color(k[1], k[2], k[3], k[4])
				a.track_insert_key(t, k[0] / 30.0, v)
	return a

func sums(players):
	var s = []
	for i in range(18):
		s.append(0.0)
	for i in range(players.size()):
		var holder = players[i].get_parent()
		var w = float(i % 7 + 1)
		for g in range(4):
			var n = holder.get_node("S%d" % g)
			var v = [n.position.x, n.position.y, n.scale.x, n.scale.y, n.rotation_degrees, n.modulate.r, n.modulate.g, n.modulate.b, n.modulate.a]
			for j in range(9):
				s[j] += v[j]
				s[9 + j] += v[j] * w
	var text = "sums %d" % (players.size() * 4)
	for x in s:
		text += " %.9f" % x
	print(text)

# The main thread's CPU time in microseconds, from the kernel's scheduler statistics (GDScript has
# no CPU clock; OS.get_ticks_usec is wall-clock time, which a busy machine stretches).
func cpu_usec():
	var f = File.new()
	if f.open("/proc/self/schedstat", File.READ) != OK:
		return OS.get_ticks_usec()
	var line = f.get_line()
	f.close()
	return int(line.split(" ")[0]) / 1000

func run(players, dt):
	var t0 = cpu_usec()
	for f in range(FRAMES):
		for p in players:
			p.advance(dt)
	return cpu_usec() - t0

func _initialize():
	var anim = make_animation()
	var players = []
	for i in range(COUNT):
		var holder = Node2D.new()
		for g in range(4):
			var s = Sprite.new()
			s.name = "S%d" % g
			holder.add_child(s)
		var p = AnimationPlayer.new()
		holder.add_child(p)
		get_root().add_child(holder)
		p.root_node = NodePath("..")
		p.playback_process_mode = AnimationPlayer.ANIMATION_PROCESS_MANUAL
		p.add_animation("a", anim)
		p.play("a")
		p.seek(HEADS[i] / 30.0, true)
		players.append(p)
	var dt = 1.0 / 30.0
	if COUNT > 0:
		for p in players:
			p.advance(dt)
		sums(players)
		run(players, dt)
		var best = 1e30
		for r in range(REPS):
			best = min(best, run(players, dt))
		print("godot %.9f" % (best * 1e-6 / FRAMES))
	print("done")
	quit()
)GD";

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string GodotScript(int count) {
    char buffer[64];
    std::string heads;
    for (int i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, "%s%.2f", i ? ", " : "", double(StartHead(i)));
        heads += buffer;
    }
    // Keys per sprite and property: [frame, values...]; the curve's middle point becomes a key
    // halfway through the curve keyframe. Colours as Godot's r, g, b, a.
    std::string keys;
    for (int g = 0; g < kGraphics; ++g)
        for (int p = 0; p < kParams; ++p) {
            keys += (g || p) ? ", [" : "[";
            auto add = [&](float frame, const float* v) {
                if (keys.back() != '[') keys += ", ";
                std::snprintf(buffer, sizeof buffer, "[%.1f", double(frame));
                keys += buffer;
                const int order[4] = {1, 2, 3, 0};
                for (int c = 0; c < kChannels[p]; ++c) {
                    std::snprintf(buffer, sizeof buffer, ", %.9g", double(v[p == kBlend ? order[c] : c]));
                    keys += buffer;
                }
                keys += "]";
            };
            for (int k = 0; k < kKeys; ++k) {
                add(float(k * kKeySpacing), gValue[g][p][k]);
                if (k == kCurveKey) add(float(k * kKeySpacing) + kKeySpacing / 2.0f, gCurveMiddle[g][p]);
            }
            keys += "]";
        }
    std::string s = kGodotScript;
    s = Replace(s, "@COUNT@", std::to_string(count));
    s = Replace(s, "@FRAMES@", std::to_string(kFrames));
    s = Replace(s, "@REPS@", std::to_string(kReps));
    s = Replace(s, "@LENGTH@", std::to_string(int(kLength)) + ".0");
    s = Replace(s, "@HEADS@", heads);
    s = Replace(s, "@KEYS@", keys);
    return s;
}

struct GodotRun {
    bool ran = false;
    double seconds = 0;  // per frame
    Sums sums;
    long peakKb = 0;
};

GodotRun RunGodot(int count) {
    GodotRun r;
    char dir[] = "/tmp/tarvex_bench_sequencesXXXXXX";
    if (!mkdtemp(dir)) return r;
    const std::string script = std::string(dir) + "/bench.gd", project = std::string(dir) + "/project.godot";
    for (const auto& [path, text] : {std::pair{script, GodotScript(count)}, std::pair{project, std::string("")}}) {
        FILE* f = std::fopen(path.c_str(), "w");
        if (!f) return r;
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    // Godot takes its language from LANG and reports a plain "C" as an invalid locale.
    setenv("LANG", "en_US.UTF-8", 1);
    const bench::ChildResult child =
        bench::SpawnProgram({"godot3-server", "--path", dir, "--no-window", "-s", script});
    r.peakKb = child.peakResidentKb;
    size_t at = 0;
    while (at < child.output.size()) {
        size_t end = child.output.find('\n', at);
        if (end == std::string::npos) end = child.output.size();
        const std::string line = child.output.substr(at, end - at);
        at = end + 1;
        if (line.rfind("sums ", 0) == 0) {
            const char* p = line.c_str() + 5;
            char* next = nullptr;
            r.sums.nodes = int(std::strtol(p, &next, 10));
            for (double& v : r.sums.v) v = std::strtod(next, &next);
        } else if (std::sscanf(line.c_str(), "godot %lf", &r.seconds) == 1) {
            r.ran = true;
        } else if (line == "done" && count == 0) {
            r.ran = true;
        }
    }
    std::remove(script.c_str());
    std::remove(project.c_str());
    rmdir(dir);
    return r;
}

void PrintSums(const char* who, const Sums& s) {
    std::printf("%-8s sums over %d nodes:", who, s.nodes);
    for (int i = 0; i < 9; ++i) std::printf(" %.3f", s.v[i]);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    bench::SetUpPlayerMemory();
    const bool check = argc > 1 && std::strcmp(argv[1], "--check") == 0;
    MakeValues();
    if (argc > 2 && std::strcmp(argv[1], "--godot-script") == 0) {
        std::fputs(GodotScript(std::atoi(argv[2])).c_str(), stdout);
        return 0;
    }
    InitRuntime();
    const CSequence* seq = MakeSequence();
    const long before = ResidentKb();
    MakeElements(seq, check ? (argc > 2 ? std::atoi(argv[2]) : 10) : kInstances);

    // The first update evaluates every instance one frame on from its start.
    SequenceManagerUpdate();
    const Sums ours0 = OurSums();
    const Sums expected = ExpectedSums(int(gElements.size()), 1.0f);
    double worst = 0;
    int worstAt = 0;
    const bool agree = SumsAgree(ours0, expected, &worst, &worstAt);
    if (check) {
        PrintSums("ours", ours0);
        PrintSums("expected", expected);
        std::printf("%s (largest difference %.2f of the tolerance, sum %d)\n", agree ? "sums agree" : "sums DISAGREE",
                    worst, worstAt);
        return agree ? 0 : 1;
    }
    const long oursKb = ResidentKb() - before;
    if (argc > 1 && std::strcmp(argv[1], "--ours") == 0) {
        // Our side alone, for a profiler: 3,000 frames.
        const double t0 = CpuSeconds();
        for (int f = 0; f < 30 * kFrames; ++f) SequenceManagerUpdate();
        std::printf("ours   %.3f ms per frame\n", (CpuSeconds() - t0) * 1e3 / (30 * kFrames));
        return agree ? 0 : 1;
    }

    double ours = 1e30, godot = 1e30;
    GodotRun first;
    for (int round = 0; round < kRounds; ++round) {
        const double t = BestCpuSeconds([] {
                             for (int f = 0; f < kFrames; ++f) SequenceManagerUpdate();
                         }, kReps) /
                         kFrames;
        ours = std::min(ours, t);
        const GodotRun g = RunGodot(kInstances);
        if (g.ran) {
            godot = std::min(godot, g.seconds);
            if (!first.ran) first = g;
        }
    }

    // The floor: each element, its sequence instance and its four nodes read once and written once.
    const size_t perInstance = sizeof(CLayerSequenceElement) + sizeof(CSequenceInstance) + kGraphics * sizeof(TrackEvalNode);
    const size_t bytes = perInstance * gElements.size();
    std::vector<char> from(bytes, 1), to(bytes, 0);
    const double floor = BestCpuSeconds([&] {
                             for (int f = 0; f < kFrames; ++f) {
                                 std::memcpy(to.data(), from.data(), bytes);
                                 from[size_t(f) % bytes] = to[bytes - 1 - size_t(f) % bytes];
                             }
                         }, kReps) /
                         kFrames;

    std::printf("sequences: %zu elements of a 20-track sequence (4 graphic tracks x position, scale, rotation, "
                "image_blend; 8 keyframes, one curve-driven), CPU time\n",
                gElements.size());
    std::printf("ours   %.3f ms per frame (%.1f ns per element), %ld KB for the elements and their instances\n",
                ours * 1e3, ours * 1e9 / double(gElements.size()), oursKb);
    std::printf("floor  %.3f ms per frame (memcpy of %zu bytes, %zu per element: %.1f GB/s read+write)\n", floor * 1e3,
                bytes, perInstance, 2.0 * double(bytes) / floor / 1e9);
    int status = agree ? 0 : 1;
    if (!agree) {
        PrintSums("ours", ours0);
        PrintSums("expected", expected);
        std::printf("our values DISAGREE with the keys (sum %d at %.2f of the tolerance)\n", worstAt, worst);
    }
    if (first.ran) {
        const GodotRun empty = RunGodot(0);
        const long godotKb = empty.ran ? first.peakKb - empty.peakKb : first.peakKb;
        std::printf("godot  %.3f ms per frame (%.1f ns per player), %ld KB for the players (peak resident less an "
                    "empty run's)\n",
                    godot * 1e3, godot * 1e9 / kInstances, godotKb);
        if (SumsAgree(ours0, first.sums, &worst, &worstAt)) {
            std::printf("values agree: sums of %d nodes' nine values (largest difference %.2f of the tolerance)\n",
                        ours0.nodes, worst);
        } else {
            PrintSums("ours", ours0);
            PrintSums("godot", first.sums);
            PrintSums("expected", expected);
            std::printf("values DISAGREE with Godot's (sum %d at %.2f of the tolerance)\n", worstAt, worst);
            status = 1;
        }
        std::printf("ours/godot %.2f\n", ours / godot);
    } else {
        std::printf("godot  not run (Debian package godot3-server, started as `godot3-server`)\n");
    }
    std::printf("ours/floor %.2f\n", ours / floor);
    return status;
}
