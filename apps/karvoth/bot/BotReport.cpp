/*
 * Gathers what happens during a run and puts it out as text and JSON. Note adds to events_ as the
 * run goes on, and Write turns that list into the final report, so notes made after Write are not
 * in it. The two trace methods write only to the trace stream and keep their own state between
 * calls: hunting_ to spot changes, nextTrace_ to limit the rate.
 */
#include "bot/BotReport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "Headless.h"
#include "bot/BotPerception.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "monsters/MonsterAiScr.h"
#include "player/HeroScr.h"

namespace karvoth::bot {

void BotReport::OpenTrace() {
    // A variable that is unset or empty opens nothing.
    if (const char* t = std::getenv("KARVOTH_BOT_TRACE"); t && *t) trace_.open(t);
}

void BotReport::Note(const std::string& kind, const std::string& text) {
    const double t = w_.engine.time().timeAsDouble();
    // Rounded to a tenth of a second: 12.34 is stored as 12.3.
    nlohmann::json e = {{"t", std::round(t * 10.0) / 10.0}, {"event", kind}, {"text", text}};
    // Where the hero is (or was last, once the level is left).
    if (GameObject* h = w_.hero(); h && w_.engine.scenes().activeSceneName() == w_.options.scene)
        lastCell_ = w_.Cell(h->transform().position());
    // The key is left out until the hero has been placed in the level once; from then on the last
    // known cell is used.
    if (!lastCell_.empty()) e["cell"] = lastCell_;
    events_.push_back(std::move(e));
    if (w_.options.progress) std::cerr << "[" << Seconds(t) << "] " << text << "\n";
    if (trace_) trace_ << "NOTE " << Seconds(t) << " " << text << "\n";
}

void BotReport::TraceSightings() {
    if (!trace_) return;
    GameObject* h = w_.hero();
    HeroScr* hs = w_.heroScr();
    if (!h || !hs) return;
    for (GameObject* m : w_.engine.FindGameObjectsWithTag("Monsters")) {
        auto* ai = m->GetComponent<MonsterAiScr>();
        if (!ai) continue;
        const bool hunts = ai->TargetTr.get() == h;
        // A name met for the first time starts as false, so a watcher that is already hunting then
        // is logged too.
        bool& was = hunting_[m->name()];
        if (hunts && !was) {
            const Vector3 to = h->transform().position() - m->transform().position();
            char b[256];
            std::snprintf(b, sizeof b,
                          "SIGHT %.2f %s at %s, hero at %s, %.2f units, %.1f deg, noise %.2f%s%s "
                          "light %.2f\n",
                          w_.engine.time().timeAsDouble(), m->name().c_str(),
                          w_.Cell(m->transform().position()).c_str(),
                          w_.Cell(h->transform().position()).c_str(), to.magnitude(),
                          Vector3::Angle(m->transform().forward(), to), hs->Noise,
                          hs->IsSit ? " crouched" : "", hs->IsWalking ? " walking" : "",
                          hs->LightPower);
            trace_ << b;
        }
        // Stored on both changes, so a hunt that is lost and taken up again gives a second line.
        was = hunts;
    }
}

void BotReport::TraceState(const std::vector<Watcher>& ws, const BotPerception& eyes,
                           const std::string& task) {
    const float now = w_.now();
    if (!trace_ || now < nextTrace_) return;
    // Counted from now and not from the time that was due, so a long pause is followed by one line
    // and not a burst: due at 9.0 but called at 10.0, the next comes at 10.5.
    nextTrace_ = now + 0.5f;
    HeroScr* hs = w_.heroScr();
    const Vector3 at = w_.HeroAt();
    char b[256];
    // snprintf cuts a long task text to fit the buffer. The line's end is written separately
    // below, so it survives the cut.
    std::snprintf(b, sizeof b, "%.1f hero %s sit%d walk%d noise%.2f light%.2f %s", now,
                  w_.Cell(at).c_str(), hs->IsSit, hs->IsWalking, hs->Noise, hs->LightPower,
                  task.c_str());
    trace_ << b;
    for (const Watcher& w : ws) {
        // The bot's own forecast for the hero's present place, posture and light, printed beside
        // the hunting mark so the two can be compared when tuning.
        const bool n =
            eyes.Notices(w, w.at, w.facing, at, hs->IsSit, hs->IsWalking, hs->LightPower);
        std::snprintf(b, sizeof b, " | %s %s d%.1f%s%s", w.obj->name().c_str(),
                      w_.Cell(w.at).c_str(), Flat(w.at, at), w.huntsMe ? " hunting" : "",
                      n ? " notices" : "");
        trace_ << b;
    }
    trace_ << "\n";
}

int BotReport::Write(const Outcome& o) {
    const std::string& scene = w_.options.scene;
    nlohmann::json r = {
        {"level", scene},     {"finished", o.finished}, {"time", std::round(o.time * 10.0) / 10.0},
        {"deaths", o.deaths}, {"hides", o.hides},       {"explored", o.explored},
        {"events", events_}};
    // Must be set before the summary line, which reads it back from the report. A finished run has
    // no such key.
    if (!o.finished) r["reason"] = o.reason.empty() ? "stopped" : o.reason;
    std::ostringstream line;
    line << "bot: " << scene << (o.finished ? " finished in " : " not finished after ")
         << Seconds(o.time) << ", " << o.deaths << (o.deaths == 1 ? " death" : " deaths") << ", "
         << o.hides << (o.hides == 1 ? " hide" : " hides");
    if (!o.finished) line << " (" << r["reason"].get<std::string>() << ")";
    std::cout << line.str() << "\n";
    if (!w_.options.audioLogPath.empty()) {
        // What the headless audio recorder heard: one entry per sound played.
        const nlohmann::json plays = AudioPlaysJson(w_.engine);
        std::ofstream f(w_.options.audioLogPath, std::ios::binary | std::ios::trunc);
        f << plays.dump(1) << "\n";
    }
    const std::string text = r.dump(2);
    const std::string& path = w_.options.reportPath;
    // With "-" the JSON follows the summary on standard output, so a reader has to skip that first
    // line. An empty path writes no report.
    if (path == "-") {
        std::cout << text << "\n";
    } else if (!path.empty()) {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << text << "\n";
        // Checked after writing, which also covers a file that could not be opened, as the stream
        // stays failed. The exit code is then 1 even for a finished level.
        if (!f) {
            std::cerr << "karvoth: cannot write the bot report to " << path << "\n";
            return 1;
        }
    }
    return o.finished ? 0 : 1;
}

}  // namespace karvoth::bot
