/*
 * Turns recently played sounds into short lines of text with a direction arrow. Update takes the
 * new plays from the audio recorder and passes each to Hear, which names the sound, works out
 * arrow and muffling from the main camera, and adds or renews an entry in lines_. Layout then
 * copies lines_ onto the fixed rows made once by Start. Entries age in real time and disappear
 * when their time is up.
 */
#include "ui/SoundCaptionsScr.h"

#include <algorithm>
#include <cmath>

#include "core/GeneralScr.h"
#include "core/SoundTable.h"
#include "engine/audio/AudioRecorder.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Ui.h"
#include "ui/PlayerSettings.h"

namespace karvoth {

namespace {

// Short words for each use of the sound table; background tracks get none.
const char* TableCaption(int32_t i) {
    // The ranges cover groups of table slots with one shared caption; single slots follow in the
    // switch. An empty result means the sound gets no line.
    if (i >= Snd::FootstepFirst && i <= Snd::FootstepLast) return "footsteps";
    if (i >= Snd::MonsterStepFirst && i <= Snd::MonsterStepLast) return "heavy footsteps";
    if (i >= Snd::LampFlickerFirst && i <= Snd::LampFlickerLast) return "lamp buzzing";
    switch (i) {
        case Snd::PickUp: return "item picked up";
        case Snd::DoorUse: return "door opens";
        case Snd::DrawerOpen: return "drawer opens";
        case Snd::DrawerClose: return "drawer closes";
        case Snd::SafeOpen: return "safe opens";
        case Snd::KeyUnlock: return "lock clicks open";
        case Snd::FlashlightOn: return "flashlight on";
        case Snd::FlashlightOff: return "flashlight off";
        case Snd::Death: return "death cry";
        case Snd::Revival: return "revival hum";
        case Snd::Locked: return "locked";
        case Snd::OxygenAlarm: return "oxygen alarm";
        case Snd::OxygenBalloonUsed: return "oxygen hiss";
        case Snd::BatteryUsed: return "battery click";
        case Snd::MonsterBreath: return "monster breathing";
        case Snd::MonsterAlarm: return "monster roars";
        case Snd::MonsterScream: return "scream";
        case Snd::NoteRead: return "paper rustles";
        case Snd::NoteClosed: return "paper folds";
        case Snd::FakeLampBurst: return "lamp bursts";
        case Snd::WardrobeDoor: return "wardrobe creaks";
        case Snd::SignPlaced: return "sign placed";
        default: return "";
    }
}

}  // namespace

// Returns false and leaves the three outputs untouched when there is no render system or main
// camera.
bool SoundCaptionsScr::Listener(Vector3& pos, Vector3& forward, Vector3& right) const {
    RenderSystem* rs = engine().GetSystem<RenderSystem>();
    Camera* cam = rs ? rs->mainCamera() : nullptr;
    if (!cam) return false;
    pos = cam->transform().position();
    forward = cam->transform().forward();
    right = cam->transform().right();
    return true;
}

std::string SoundCaptionsScr::ArrowToward(Vector3 point) const {
    Vector3 pos, fwd, right;
    if (!Listener(pos, fwd, right)) return "";
    Vector3 d = point - pos;
    // Height is ignored: the offset is projected on the camera's right and forward using x and z
    // only, so a sound straight overhead gets no arrow.
    float x = d.x * right.x + d.z * right.z, z = d.x * fwd.x + d.z * fwd.z;
    if (x * x + z * z < 0.25f) return "";  // on top of the listener
    // One unit right and one ahead gives 45 degrees, which is past the 35 degree limit for ahead
    // and so shows the right arrow.
    const float a = std::atan2(x, z) * 57.29578f;  // 0 ahead, +90 right
    if (std::fabs(a) <= 35.0f) return "\xE2\x86\x91";   // up arrow: ahead
    if (std::fabs(a) >= 145.0f) return "\xE2\x86\x93";  // down arrow: behind
    return a < 0 ? "\xE2\x86\x90" : "\xE2\x86\x92";    // left, right
}

bool SoundCaptionsScr::IsMuffled(Vector3 point) const {
    Vector3 pos, fwd, right;
    if (!Listener(pos, fwd, right)) return false;
    Vector3 to = pos - point;
    float dist = to.magnitude();
    // Also keeps the division by dist below away from zero.
    if (dist < 0.01f) return false;
    // The same rule as the game's muffled sounds: walls and doors between.
    for (const RaycastHit& h : Physics(engine()).RaycastAll(point, to / dist, dist)) {
        GameObject* o = h.gameObject();
        if (!o) continue;
        const std::string& n = o->name();
        if (n.find("Wall") != std::string::npos || n.find("Door") != std::string::npos) return true;
    }
    return false;
}

// Sounds are recognised by clip identity, and the first slot holding the clip decides the caption.
// Looping voices get none.
std::string SoundCaptionsScr::CaptionFor(const AudioVoice& v) const {
    if (!v.clip || v.loop) return "";
    auto* gm = FindGeneralScr(engine());
    if (!gm) return "";
    for (size_t i = 0; i < gm->Sounds.size(); ++i)
        if (gm->Sounds[i] == v.clip) return TableCaption(static_cast<int32_t>(i));
    for (const auto& s : gm->ScreamSounds)
        if (s == v.clip) return "scream";
    return "";
}

void SoundCaptionsScr::Start() {
    // One row per line, bottom first; each a dark strip with its text.
    for (int i = 0; i < MaxLines; ++i) {
        GameObject* row = engine().CreateGameObject("Caption", &transform());
        auto* rt = row->AddComponent<RectTransform>();
        rt->anchorMin = rt->anchorMax = rt->pivot = {0.5f, 0.0f};
        // Rows are 58 high and placed 66 apart, leaving a gap of 8.
        rt->anchoredPosition = {0.0f, 66.0f * static_cast<float>(i)};
        rt->sizeDelta = {900.0f, 58.0f};
        auto* back = row->AddComponent<Image>();
        back->color = Color(0, 0, 0, 0.62f);
        // Captions must not catch clicks meant for the interface beneath them.
        back->raycastTarget = false;
        GameObject* label = engine().CreateGameObject("Text", &row->transform());
        label->AddComponent<RectTransform>()->StretchToParent();
        auto* t = label->AddComponent<Text>();
        t->fontSize = 38;
        t->alignment = TextAnchor::MiddleCenter;
        t->raycastTarget = false;
        row->SetActive(false);
        rows_.push_back(row);
    }
}

void SoundCaptionsScr::Hear(const AudioVoice& v) {
    std::string caption = CaptionFor(v);
    if (caption.empty()) return;
    Line line;
    line.caption = caption;
    // Sounds without a position keep an empty arrow and are never marked muffled.
    if (v.positional()) {
        Vector3 pos, fwd, right;
        // The player's own steps and noises need no caption.
        if (Listener(pos, fwd, right) && (v.position - pos).magnitude() < 2.5f &&
            caption == "footsteps")
            return;
        line.arrow = ArrowToward(v.position);
        line.muffled = IsMuffled(v.position);
    }
    line.timeLeft = ShowSeconds;
    // A repeat of the same caption from the same direction renews its line in place, so a run of
    // footsteps does not fill the list. The same caption with another arrow gets its own line.
    for (Line& l : lines_)
        if (l.caption == line.caption && l.arrow == line.arrow) {
            l = line;
            return;
        }
    lines_.push_back(line);
    // The front entry is the one added longest ago.
    if (static_cast<int>(lines_.size()) > MaxLines) lines_.erase(lines_.begin());
}

void SoundCaptionsScr::Update() {
    AudioRecorder& rec = Audio(engine()).recorder();
    const uint64_t total = rec.totalPlays();
    const bool on = engine().settings().GetInt(PlayerSettings::kCaptions, 0) != 0;
    if (!seenInit_) {
        seen_ = total;  // sounds from before the scene are not news
        seenInit_ = true;
    }
    if (on && total > seen_) {
        const auto& plays = rec.plays();
        // Limited to what the recorder still holds. With 10 seen, 13 in total and 8 held, fresh is
        // 3 and the loop covers indexes 5 to 7.
        const uint64_t fresh = std::min<uint64_t>(total - seen_, plays.size());
        for (size_t i = plays.size() - static_cast<size_t>(fresh); i < plays.size(); ++i) Hear(plays[i]);
    }
    // Moved on even while captions are off, so switching them on does not bring up a backlog.
    seen_ = total;
    if (!on) lines_.clear();
    // Unscaled time lets lines run out while the game clock is stopped.
    const float dt = engine().time().unscaledDeltaTime();
    for (Line& l : lines_) l.timeLeft -= dt;
    std::erase_if(lines_, [](const Line& l) { return l.timeLeft <= 0; });
    Layout();
}

void SoundCaptionsScr::Layout() {
    // Newest at the bottom.
    for (size_t r = 0; r < rows_.size(); ++r) {
        GameObject* row = rows_[r].get();
        if (!row) continue;
        const bool used = r < lines_.size();
        if (row->activeSelf() != used) row->SetActive(used);
        if (!used) continue;
        // With three lines, row 0 shows lines_[2] and row 2 shows lines_[0].
        const Line& l = lines_[lines_.size() - 1 - r];
        std::string s = l.arrow.empty() ? l.caption : l.arrow + "  " + l.caption;
        if (l.muffled) s += " <color=#9a9a9a>(muffled)</color>";
        auto* t = row->transform().GetChild(0)->gameObject().GetComponent<Text>();
        // The text is set only when it differs, since this runs every frame.
        if (t && t->text() != s) t->SetText(s);
        // Fades out over its last half second.
        const float a = std::clamp(l.timeLeft / 0.5f, 0.0f, 1.0f);
        if (t) t->color = Color(0.95f, 0.95f, 0.92f, a);
        // The strip fades with its text: at 0.25 seconds left, a is 0.5 and the strip's alpha is
        // 0.31.
        if (auto* img = row->GetComponent<Image>()) img->color = Color(0, 0, 0, 0.62f * a);
    }
}

}  // namespace karvoth
