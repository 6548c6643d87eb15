// An instance's skeleton: its pose, its animation state over the sprite's shared data, and the
// frame rule that turns the instance's frame changes into seconds of animation. Events keyed in
// the time a pose passes are delivered after the state is applied, to the instance the pose names
// as being drawn.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "ds/DS_Handles.h"
#include "ds/DS_Locked.h"
#include "platform/Console.h"
#include "skeleton/Skeleton.h"
#include "skeleton/Skeleton_Bounds.h"
#include "skeleton/Skeleton_Sprite.h"
#include "skeleton/Skeleton_State.h"

namespace {

constexpr int32_t kEventOther = 7;
constexpr int32_t kOtherAnimationUpdate = 58;
constexpr int32_t kOtherAnimationEvent = 59;

bool OlderFormat() { return false; }
double ThirtyFrames() { return 30.0; }
void NoEvent(CInstance*, int32_t, int32_t) {}
const CSprite* NoSprite(CInstance*) { return nullptr; }

void Warn(const char* format, const char* a, const char* b = nullptr) {
    if (g_DebugConsole) g_DebugConsole->Output(format, a, b);
}

// Gives null for a missing sprite, one without a skeleton, or one whose skeleton is not valid, so
// callers need a single check.
const skeleton::SkeletonData* DataOf(const CSprite* sprite) {
    return sprite && sprite->skeleton && sprite->skeleton->IsValid() ? sprite->skeleton->Data() : nullptr;
}

// Script code runs inside a pose through the instance events, and may change or free what the
// pose (and its callers up the stack) are still using. While any such event runs, released
// skeleton instances wait in `s_retired` until the step's start frees them. `s_updating` holds
// the instances whose animation-update event is running: a pose that code asks for (a collision
// test, a box) poses without running that event again, which would never end.
int32_t s_eventDepth = 0;
// Owns the skeletons in it: each was handed to CSkeletonInstance_Release while an event ran and is
// deleted by CSkeletonInstance_FreeRetired.
std::vector<CSkeletonInstance*> s_retired;
std::vector<CInstance*> s_updating;

// Undone however the event ends (a runtime error may unwind through it).
struct EventScope {
    explicit EventScope(CInstance* updating) : pushed(updating != nullptr) {
        ++s_eventDepth;
        if (pushed) s_updating.push_back(updating);
    }
    ~EventScope() {
        if (pushed) s_updating.pop_back();
        --s_eventDepth;
    }
    // A copy would run the destructor a second time, lowering the depth and popping the list once
    // too often.
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;
    bool pushed;
};

void RunEvent(CInstance* instance, int32_t subtype) {
    // Only the update event names its instance here. Keyed events raise the depth, which defers
    // deletions, but do not stop a nested pose from running the update event.
    EventScope scope(subtype == kOtherAnimationUpdate ? instance : nullptr);
    g_SkeletonInstanceHost.performEvent(instance, kEventOther, subtype);
}

void RunUpdateEvent(CInstance* instance) {
    // The check is per instance: while A's update event runs, a pose of A skips the event, but a
    // pose of B still runs its own.
    if (std::find(s_updating.begin(), s_updating.end(), instance) != s_updating.end()) return;
    RunEvent(instance, kOtherAnimationUpdate);
}

}  // namespace

// Takes ownership. Outside events the skeleton is deleted at once; inside one it is parked,
// because a pose further up the stack may still be using it.
void CSkeletonInstance_Release(CSkeletonInstance* skeleton) {
    if (!skeleton) return;
    if (s_eventDepth > 0) {
        s_retired.push_back(skeleton);
        return;
    }
    delete skeleton;
}

void CSkeletonInstance_FreeRetired() {
    // Does nothing while an event runs, for the same reason that the release was put off.
    if (s_eventDepth > 0) return;
    std::vector<CSkeletonInstance*> retired;
    // The list is swapped out before anything is deleted, so it is already empty and consistent
    // while the destructors run.
    retired.swap(s_retired);
    for (CSkeletonInstance* skeleton : retired) delete skeleton;
}

int32_t CSkeletonInstance_RetiredCount() { return int32_t(s_retired.size()); }

void Skeleton_ResetState() {
    // Between games nothing poses: the retired skeletons can go and no event is running.
    s_eventDepth = 0;
    // The depth has to be 0 before the next call, which returns without freeing anything while it
    // is above 0.
    s_updating.clear();
    CSkeletonInstance_FreeRetired();
    s_retired.shrink_to_fit();
    g_SkeletonInstanceHost = {OlderFormat, ThirtyFrames, ThirtyFrames, NoEvent, NoSprite};
    SkeletonDraw_ResetState();
    SkeletonSprite_ResetState();
}

// Skeleton_ResetState writes the same table, so a change to one belongs in both.
SkeletonInstanceHost g_SkeletonInstanceHost = {OlderFormat, ThirtyFrames, ThirtyFrames, NoEvent, NoSprite};

// Without usable data the members stay unset, and GetSkeleton callers must expect null. The
// methods below check for this and return empty or zero results.
CSkeletonInstance::CSkeletonInstance(const CSprite* sprite) {
    if (const skeleton::SkeletonData* data = DataOf(sprite)) Init(data);
}

CSkeletonInstance::CSkeletonInstance(const skeleton::SkeletonData* data) {
    if (data) Init(data);
}

CSkeletonInstance::~CSkeletonInstance() { Dispose(); }

// Shared by Init and the destructor, so the pointers are nulled and the lists cleared to let it
// run again. The state goes before the data it was built over. The skeleton data itself is not
// deleted, as it belongs to the sprite and must outlive this object.
void CSkeletonInstance::Dispose() {
    delete m_state;
    delete m_stateData;
    delete m_skeleton;
    delete m_bounds;
    m_bounds = nullptr;
    m_state = nullptr;
    m_stateData = nullptr;
    m_skeleton = nullptr;
    m_current = nullptr;
    m_data = nullptr;
    // The small atlases do not free their page textures: those belong to the sprites.
    for (skeleton::RegionAttachment* a : m_created) delete a;
    for (skeleton::Atlas* a : m_createdAtlases) delete a;
    m_created.clear();
    m_createdAtlases.clear();
}

void CSkeletonInstance::Init(const skeleton::SkeletonData* data) {
    Dispose();
    m_data = data;
    m_skeleton = new skeleton::Skeleton(data);
    if (skeleton::Bone* root = m_skeleton->RootBone()) {
        // The root's own scale is kept because UpdateWorld overwrites it with each pose and
        // multiplies the caller's scale by this original.
        m_rootScaleX = root->scaleX;
        m_rootScaleY = root->scaleY;
    }
    m_stateData = new skeleton::AnimationStateData(data);
    m_state = new skeleton::AnimationState(m_stateData);
    m_bounds = new skeleton::SkeletonBounds;
    // A new skeleton has no world transform yet: its first pose computes one even where the
    // frame and transform match the defaults.
    force = true;
    if (!data->animations.empty()) SelectAnimation(nullptr);
    const skeleton::Skin* skin = data->defaultSkin;
    // The skin is set only if the new skeleton does not wear it already, and a default skin
    // without a name is left alone.
    if (skin && !skin->name.empty() && (!m_skeleton->skin || m_skeleton->skin->name != skin->name)) {
        m_skeleton->SetSkin(skin->name.c_str());
        m_skeleton->SetSlotsToSetupPose();
    }
}

// True means that track 0 is now mixing from its previous animation, not that the start succeeded:
// a plain start also returns false. During a mix the frame is kept; otherwise it goes back to 0.
// Other tracks touch neither m_current nor frame, which follow track 0.
bool CSkeletonInstance::Start(const skeleton::Animation* animation, int32_t track) {
    skeleton::TrackEntry* entry = m_state->SetAnimation(track, animation, true);
    if (!entry || track != 0) return false;
    m_current = animation;
    if (entry->mixDuration > 0) return true;
    frame = 0.0f;
    return false;
}

// Null picks the first animation. An unknown name changes nothing and returns false, the same
// value as a start without a mix.
bool CSkeletonInstance::SelectAnimation(const char* name) {
    if (!m_data || !m_state) return false;
    const skeleton::Animation* animation =
        name ? m_data->FindAnimation(name) : (m_data->animations.empty() ? nullptr : &m_data->animations[0]);
    return animation && Start(animation, 0);
}

bool CSkeletonInstance::SetAnimationExt(const char* name, int32_t track) {
    if (!m_data || !m_state || track < 0) return false;
    const skeleton::Animation* animation = nullptr;
    if (name)
        animation = m_data->FindAnimation(name);
    else if (track == 0 && !m_data->animations.empty())
        animation = &m_data->animations[0];
    return animation && Start(animation, track);
}

void CSkeletonInstance::ClearTrack(int32_t track) {
    if (m_state && track >= 0 && track < m_state->TrackCount()) m_state->ClearTrack(track);
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float seconds) {
    if (m_stateData && from && to) m_stateData->SetMix(from, to, seconds);
}

const char* CSkeletonInstance::GetAnimationName(int32_t track) const {
    const skeleton::TrackEntry* entry = m_state ? m_state->GetCurrent(track) : nullptr;
    // Gives an empty string rather than null, so callers can pass it to strcmp or read its first
    // character unchecked. The pointer reaches into the animation's data, so it is not the
    // caller's to free.
    return entry && entry->animation ? entry->animation->name.c_str() : "";
}

// The rate that turns seconds into sprite frames. The older format uses the room speed whatever
// the sprite says. The newer one uses the sprite's own playback speed, unless there is no sprite
// or its speed is per game frame, where the game's rate applies.
double CSkeletonInstance::Fps(const CSprite* sprite) const {
    if (!g_SkeletonInstanceHost.newerFormat()) return g_SkeletonInstanceHost.roomSpeed();
    if (sprite && sprite->speedType != SPRITE_SPEED_PER_FRAME) return sprite->playbackSpeed;
    return g_SkeletonInstanceHost.gameFps();
}

double CSkeletonInstance::GameSpeed() const {
    // The newer format drops the fraction, so a rate of 59.94 counts as 59 here, whereas Fps keeps
    // it.
    if (g_SkeletonInstanceHost.newerFormat()) return std::trunc(g_SkeletonInstanceHost.gameFps());
    return g_SkeletonInstanceHost.roomSpeed();
}

float CSkeletonInstance::GetAnimationFrames(const CSprite* sprite, int32_t track) const {
    const skeleton::TrackEntry* entry = m_state ? m_state->GetCurrent(track) : nullptr;
    if (!entry || !entry->animation) return 0.0f;
    // At 30 frames a second an animation of 1.5 s spans 45 frames. The result need not be whole.
    return float(Fps(sprite) * double(entry->animation->duration));
}

float CSkeletonInstance::GetAnimationFrame(int32_t track) const {
    const skeleton::TrackEntry* entry = m_state ? m_state->GetCurrent(track) : nullptr;
    const double r = GameSpeed();
    if (!entry || !entry->animation || !(r > 0)) return 0.0f;
    const double length = r * double(entry->animation->duration);
    // A setup pose (duration 0) stays at frame 0; a track time that is not finite gives 0.
    if (!(length > 0) || !std::isfinite(entry->trackTime)) return 0.0f;
    // Track time can run past the end, so it is wrapped: at 30 a second, a 2 s animation at track
    // time 2.5 s is 75 mod 60 = frame 15.
    return PositiveFmod(float(r * entry->trackTime), float(length));
}

void CSkeletonInstance::SetAnimationFrame(int32_t track, float newFrame) {
    skeleton::TrackEntry* entry = m_state ? m_state->GetCurrent(track) : nullptr;
    const double r = GameSpeed();
    if (!entry || !entry->animation || r < 1) return;
    const double length = r * double(entry->animation->duration);
    if (!(length > 0) || !std::isfinite(newFrame)) return;
    // The reverse of GetAnimationFrame: frame 75 of a 60-frame animation at 30 a second wraps to
    // 15 and gives 0.5 s. The stored frame is not changed, so force is what makes the next pose
    // apply the new time.
    entry->trackTime = double(PositiveFmod(newFrame, float(length))) / r;
    force = true;
}

float CSkeletonInstance::GetAnimationDuration(const char* name) const {
    if (!m_data) return 0.0f;
    const skeleton::Animation* animation = name ? m_data->FindAnimation(name) : nullptr;
    if (!animation) {
        Warn("WARNING: Could not find animation \"%s\"\n", name ? name : "");
        return 0.0f;
    }
    return animation->duration;
}

int32_t CSkeletonInstance::GetAnimationFrameCount(const char* name) const {
    if (!m_data) return 0;
    const skeleton::Animation* animation = name ? m_data->FindAnimation(name) : nullptr;
    if (!animation) {
        Warn("WARNING: Could not find animation \"%s\"\n", name ? name : "");
        return 0;
    }
    // Rounds to the nearest whole frame: 1.25 s at 30 a second is 37.5, plus 0.5 is 38. The
    // sprite's own speed plays no part.
    return int32_t(std::trunc(GameSpeed() * double(animation->duration) + 0.5));
}

// Turns the times of one event's keys into frames, in key order. Each failed search warns on the
// debug console and gives an empty list, while null names or missing data do so silently.
std::vector<float> CSkeletonInstance::GetEventFrames(const char* animationName, const char* eventName) const {
    std::vector<float> frames;
    if (!m_data || !animationName || !eventName) return frames;
    const skeleton::Animation* animation = m_data->FindAnimation(animationName);
    if (!animation) {
        Warn("WARNING: Could not find animation \"%s\"\n", animationName);
        return frames;
    }
    if (animation->timelines.empty()) {
        Warn("WARNING: Animation \"%s\" has no timelines\n", animationName);
        return frames;
    }
    const skeleton::Timeline* events = nullptr;
    for (const skeleton::Timeline& t : animation->timelines) {
        if (t.kind == skeleton::TimelineKind::Event) {
            events = &t;
            // The first event timeline found is the one read.
            break;
        }
    }
    if (!events) {
        Warn("WARNING: Could not find any events in animation \"%s\"\n", animationName);
        return frames;
    }
    // Not truncated as in GameSpeed, so fractions of the rate count. A key at 0.5 s at 60 a second
    // is frame 30.
    const double rate = g_SkeletonInstanceHost.newerFormat() ? g_SkeletonInstanceHost.gameFps()
                                                             : g_SkeletonInstanceHost.roomSpeed();
    for (const skeleton::EventKey& key : events->events) {
        // A key refers to its event by index, which is checked against the event list before it is
        // used.
        if (key.event >= 0 && size_t(key.event) < m_data->events.size() &&
            m_data->events[size_t(key.event)].name == eventName)
            frames.push_back(float(double(key.time) * rate));
    }
    if (frames.empty())
        Warn("WARNING: Could not find event with name \"%s\" in animation \"%s\"\n", eventName,
             animationName);
    return frames;
}

void CSkeletonInstance::SetSkin(const char* name) {
    if (!m_skeleton) return;
    if (!name) {
        if (!m_data->defaultSkin || m_data->defaultSkin->name.empty()) return;
        name = m_data->defaultSkin->name.c_str();
    }
    // Keeping the current skin must not restore the setup pose, which would undo changes made to
    // the slots.
    if (m_skeleton->skin && m_skeleton->skin->name == name) return;
    if (m_skeleton->SetSkin(name)) m_skeleton->SetSlotsToSetupPose();
}

const char* CSkeletonInstance::GetSkinName() const {
    return m_skeleton && m_skeleton->skin ? m_skeleton->skin->name.c_str() : "";
}

// Rebuilds this object from scratch, so pointers into its old skeleton become invalid. The order
// matters: Init builds the skeleton, then come animation, skin and attachments, and the pose is
// last because it applies them all. Only track 0's animation is carried over. A source without
// data leaves this one empty.
void CSkeletonInstance::CopyFrom(const CSkeletonInstance& source, CInstance* drawn) {
    // Copying onto itself would dispose of the source before it was read.
    if (&source == this) return;
    Dispose();
    if (!source.m_data) return;
    Init(source.m_data);
    if (!m_skeleton || !m_state) return;
    if (source.m_state && source.m_state->TrackCount() > 0) {
        const char* name = source.GetAnimationName(0);
        const skeleton::Animation* animation =
            *name ? m_data->FindAnimation(name)
                  : (m_data->animations.empty() ? nullptr : &m_data->animations[0]);
        if (animation) Start(animation, 0);
    }
    const skeleton::Skeleton& from = *source.m_skeleton;
    const char* skinName = "";
    bool setSkin = true;
    // A source skin without a name is replaced by the default skin's name. If that has none
    // either, the copy keeps the skin Init left it with.
    if (from.skin) {
        if (!from.skin->name.empty())
            skinName = from.skin->name.c_str();
        else if (m_data->defaultSkin && !m_data->defaultSkin->name.empty())
            skinName = m_data->defaultSkin->name.c_str();
        else
            setSkin = false;
    }
    if (setSkin && !(m_skeleton->skin && m_skeleton->skin->name == skinName)) {
        if (m_skeleton->SetSkin(skinName)) m_skeleton->SetSlotsToSetupPose();
    }
    for (size_t i = 0; i < m_skeleton->slots.size() && i < from.slots.size(); ++i) {
        const skeleton::Attachment* shown = from.slots[i].attachment;
        if (!shown) continue;
        // Attachments are looked up by name in this skeleton, not taken by pointer. Slots empty in
        // the source are skipped here; DrawInstance empties them itself after its pose.
        if (const skeleton::Attachment* own = m_skeleton->GetAttachment(int32_t(i), shown->name))
            m_skeleton->slots[i].SetAttachment(own);
    }
    for (const skeleton::AnimationStateData::Mix& mix : source.m_stateData->Mixes())
        m_stateData->SetMix(mix.from, mix.to, mix.duration);
    // Dispose deletes the attachments and atlases an instance created, so sharing them would
    // delete them twice. Each is built anew from the source's values, over the same page texture.
    for (const skeleton::RegionAttachment* a : source.m_created) {
        const skeleton::AtlasRegion& r = *a->region;
        const float colour[4] = {a->colour.r, a->colour.g, a->colour.b, a->colour.a};
        CreateAttachment(a->name.c_str(), r.page ? r.page->name.c_str() : "", r.page ? r.page->texture : -1,
                         r.width, r.height, r.u, r.v, r.u2, r.v2, a->x, a->y, a->scaleX, a->scaleY,
                         a->rotation, colour);
    }
    drawCollision = source.drawCollision;
    const skeleton::Bone* root = from.bones.empty() ? nullptr : &from.bones[0];
    // Forces the pose below even if frame and place match the defaults. Its null instance means no
    // update event runs, but keyed events can still reach drawn.
    force = true;
    UpdateWorld(source.frame, from.x, from.y, root ? root->scaleX : 1.0f, root ? root->scaleY : 1.0f,
                root ? -root->rotation : 0.0f, nullptr, nullptr, drawn, from.yDown);
    stepDirection = 0;
    force = false;
}

// Advances the animation to newFrame, places the skeleton and recomputes its world transform and
// bounds. Returns null only without a skeleton. The instance runs the update event and, when no
// sprite is passed, supplies it; drawn receives the keyed events. Either may be null.
skeleton::Skeleton* CSkeletonInstance::UpdateWorld(float newFrame, float x, float y, float xscale,
                                                   float yscale, float angle, CInstance* instance,
                                                   const CSprite* sprite, CInstance* drawn, bool yDown) {
    if (!m_skeleton) return nullptr;
    // A pose that is not finite leaves the skeleton as it was.
    if (!std::isfinite(newFrame) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(xscale) ||
        !std::isfinite(yscale) || !std::isfinite(angle))
        return m_skeleton;
    skeleton::Bone* root = m_skeleton->RootBone();
    // The sign of the scale goes to the skeleton and the size to the root bone. With xscale -2 and
    // an original root scale of 0.5, sx is -1, so flipX is -1 and the root gets 1.
    const float sx = xscale * m_rootScaleX, sy = yscale * m_rootScaleY;
    const float flipX = sx < 0 ? -1.0f : 1.0f, flipY = sy < 0 ? -1.0f : 1.0f;
    const float ax = std::fabs(sx), ay = std::fabs(sy);
    // Compares against the values stored by the last pose, so repeating a call with the same
    // arguments moves no time.
    const bool stale = force || newFrame != frame || x != m_skeleton->x || y != m_skeleton->y ||
                       (root && (ax != root->scaleX || ay != root->scaleY || angle != root->rotation)) ||
                       flipX != m_skeleton->scaleX || flipY != m_skeleton->scaleY;
    if (stale) {
        if (!sprite && instance) sprite = g_SkeletonInstanceHost.spriteOf(instance);
        const float frames = GetAnimationFrames(sprite, 0);
        if (frames > 0 && m_current) {
            // Needs the old frame, so it must come before frame is overwritten below. Zero seconds
            // skips the update, but the state is still applied.
            const double seconds = skeleton::Skeleton_FrameAdvance(frame, &stepDirection, newFrame, frames,
                                                                   m_current->duration, force);
            if (seconds != 0) m_state->Update(float(seconds));
        }
        m_state->Apply(m_skeleton);
        frame = newFrame;
        m_skeleton->x = x;
        m_skeleton->y = y;
        m_skeleton->scaleX = flipX;
        m_skeleton->scaleY = flipY;
        // Written after Apply, which may pose the root bone too: the caller's scale and angle have
        // the last word.
        if (root) {
            root->scaleX = ax;
            root->scaleY = ay;
            root->rotation = angle;
        }
        // Cleared before the events go out, so that a handler which changes the animation time can
        // set it again for the next pose.
        force = false;
        DeliverEvents(drawn);
    } else if (!instance && yDown == m_skeleton->yDown) {
        // Nothing moved: the world transform stands (a change of y direction recomputes it).
        return m_skeleton;
    }
    // Runs even when nothing moved, and before the world transform is computed, so bones changed
    // by the handler are already in this pose and its bounds.
    if (instance) RunUpdateEvent(instance);
    m_skeleton->yDown = yDown;
    m_skeleton->UpdateWorldTransform();
    m_bounds->Update(*m_skeleton, true);
    return m_skeleton;
}

void CSkeletonInstance::DeliverEvents(CInstance* drawn) {
    // The queue is taken over whole before any handler runs, so a handler that poses this skeleton
    // does not alter the list being walked. With nobody drawn, the events are dropped here rather
    // than kept for later.
    std::vector<skeleton::QueuedEvent> events = m_state->TakeEvents();
    for (const skeleton::QueuedEvent& e : events) {
        if (!drawn || !e.data || !e.key) continue;
        // The key's text wins and the event's own is used when it is empty. The integer and float
        // come from the key alone.
        const char* text =
            !e.key->stringValue.empty() ? e.key->stringValue.c_str() : e.data->stringValue.c_str();
        const DsMapListEntry entries[] = {
            {"name", 0.0, e.data->name.c_str()},
            {"track", double(e.track), nullptr},
            {"integer", double(e.key->intValue), nullptr},
            {"float", double(e.key->floatValue), nullptr},
            {"string", 0.0, text},
        };
        g_AsyncLoad = DsMap_CreateFromEntries(entries, 5);
        RunEvent(drawn, kOtherAnimationEvent);
        // The map lasts for one event: a handler must copy what it wants to keep. A handler that
        // leaves a negative handle leaves nothing to destroy.
        if (g_AsyncLoad >= 0) {
            DsMap_DestroyHandle(g_AsyncLoad);
            g_AsyncLoad = -1;
        }
        g_AsyncLoad = -1;
    }
}

float CSkeletonInstance_GetAnimationFrames(const CSkeletonInstance* skeleton, const CSprite* sprite) {
    return skeleton ? skeleton->GetAnimationFrames(sprite, 0) : 0.0f;
}
