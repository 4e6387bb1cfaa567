// What a player hears of a watcher they cannot see yet: its steps and its
// breathing, played through the game's own path (the monster's step event,
// the muffled playback, the real clips), mixed by OpenAL with the level's
// whole bed (drone, ambience, score) and measured in the mixed stereo signal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/animation/Animator.h"
#include "engine/audio/AudioSystem.h"
#include "engine/desktop/AudioCapture.h"
#include "engine/navigation/NavMeshAgent.h"
#include "monsters/MonsterAiScr.h"
#include "support/GameWorld.h"
#include "world/DreadScr.h"

namespace karvoth::testing {
namespace {

// The A-weighting curve (IEC 61672) as six first-order sections by the
// bilinear transform, 0 dB at 1 kHz: how loud a low thump and a bright rasp
// sound next to each other.
std::vector<double> AWeighted(const std::vector<double>& x, double rate) {
    const double k = 2.0 * rate;
    auto warp = [&](double hz) { return k * std::tan(M_PI * hz / rate); };
    struct Section {
        double b0, b1, a1;
    };
    std::vector<Section> sections;
    for (auto [high, hz] : {std::pair{true, 20.598997}, {true, 20.598997}, {true, 107.65265},
                            {true, 737.86223}, {false, 12194.217}, {false, 12194.217}}) {
        const double p = warp(hz), a0 = k + p;
        sections.push_back(high ? Section{k / a0, -k / a0, (p - k) / a0}
                                : Section{p / a0, p / a0, (p - k) / a0});
    }
    const double w = 2.0 * M_PI * 1000.0 / rate;
    double gain = 1.0;
    for (const Section& s : sections) {
        const double re = s.b0 + s.b1 * std::cos(w), im = -s.b1 * std::sin(w);
        const double dre = 1.0 + s.a1 * std::cos(w), dim = -s.a1 * std::sin(w);
        gain *= std::sqrt((re * re + im * im) / (dre * dre + dim * dim));
    }
    std::vector<double> y = x;
    for (const Section& s : sections) {
        double px = 0.0, py = 0.0;
        for (double& v : y) {
            const double out = s.b0 * v + s.b1 * px - s.a1 * py;
            px = v;
            py = out;
            v = out;
        }
    }
    for (double& v : y) v /= gain;
    return y;
}

double Db(double power) { return 10.0 * std::log10(std::max(power, 1e-20)); }

// A hall 64 units long with nothing in it but the hero in the middle,
// facing +z (so -x is on the hero's left), and a watcher that only moves
// and makes a sound when the test says so.
class WatcherInTheMix : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        if (!capture.Start(w.engine(), &err)) GTEST_SKIP() << "no OpenAL loopback: " << err;
        w.LoadMap(
            "################################\n"
            "#M.............................#\n"
            "#..............S...............#\n"
            "#..............f...............#\n"
            "################################\n",
            // It never breathes by itself (only when asked) and never hunts.
            "2:2 walk=0 run=0 see=0 breath=1000\n", "Level1");
        hero = w.gm()->CurrentHero.get();
        ASSERT_TRUE(hero);
        // The level's random events (drips, doors) would land in the
        // windows by chance; the bed is its loops.
        GameObject* dread = w.engine().Find("Dread");
        ASSERT_TRUE(dread);
        dread->GetComponent<DreadScr>()->Events.clear();
        GameObject* m = w.engine().FindWithTag("Monsters");
        ASSERT_TRUE(m);
        watcher = m->GetComponent<MonsterAiScr>();
        watcher->SetEnabled(false);
        m->GetComponent<NavMeshAgent>()->SetEnabled(false);
        m->GetComponent<Animator>()->SetEnabled(false);  // its walk has step events
        // Past its first breath and the stinger of its first coming near:
        // both play once per level, and only the watcher's own sounds are
        // measured here.
        Place(18.0f, -1.0f);
        Run(5.0f);
    }

    void Run(float seconds) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds / kDt)); ++i) {
            w.engine().Step(kDt);
            capture.AfterStep(kDt);
        }
    }
    // The watcher `distance` units to the hero's world left (-1) or right (+1).
    void Place(float distance, float side) {
        const Vector3 at = hero->transform().position() + Vector3(side * distance, 0.0f, 0.0f);
        watcher->transform().SetPosition(at);
    }
    void Face(float yaw) { hero->transform().SetRotation(Quaternion::Euler(0.0f, yaw, 0.0f)); }

    struct Heard {
        double overBed = 0.0;        // loudest 20 ms of the mix over the bed just before, dB
        double leftOverRight = 0.0;  // in that loudest 20 ms, dB
        uint64_t plays = 0;          // sounds that started meanwhile
    };
    // Plays one of the watcher's sounds and measures it in the mixed stereo:
    // the bed is the second before it, the sound the `window` after it.
    Heard Listen(void (MonsterAiScr::*sound)(), float window) {
        Run(1.0f);
        const size_t start = capture.samples().size() / 2;
        const uint64_t before = Audio(w.engine()).recorder().totalPlays();
        (watcher->*sound)();
        Run(window);
        Heard h = Measure(start, static_cast<size_t>(window * AudioCapture::kRate));
        h.plays = Audio(w.engine()).recorder().totalPlays() - before;
        Run(1.6f);  // the clip and its echo die away before the next
        return h;
    }

    Heard Measure(size_t start, size_t length) const {
        const auto& s = capture.samples();
        const size_t rate = AudioCapture::kRate, win = rate / 50;
        std::vector<double> l, r;
        for (size_t i = start - rate; i < start + length; ++i) {
            l.push_back(s[2 * i] / 32768.0);
            r.push_back(s[2 * i + 1] / 32768.0);
        }
        l = AWeighted(l, rate);
        r = AWeighted(r, rate);
        // The bed: the second before, once the filters have settled (0.2 s).
        double bed = 0.0;
        for (size_t i = rate / 5; i < rate; ++i) bed += l[i] * l[i] + r[i] * r[i];
        bed /= 2.0 * static_cast<double>(rate - rate / 5);
        Heard h;
        double best = -1.0;
        for (size_t a = rate; a + win <= l.size(); a += win / 4) {
            double el = 0.0, er = 0.0;
            for (size_t i = a; i < a + win; ++i) {
                el += l[i] * l[i];
                er += r[i] * r[i];
            }
            if (el + er <= best) continue;
            best = el + er;
            h.overBed = Db(best / (2.0 * static_cast<double>(win))) - Db(bed);
            h.leftOverRight = Db(el) - Db(er);
        }
        return h;
    }

    GameWorld w{TestConfig("mix")};
    AudioCapture capture;
    GameObject* hero = nullptr;
    MonsterAiScr* watcher = nullptr;
};

}  // namespace

TEST_F(WatcherInTheMix, ItsStepsAndBreathStandOverTheBedAndComeFromItsSide) {
    struct Case {
        const char* name;
        void (MonsterAiScr::*sound)();
        float window;  // seconds measured after the start
        float distance, side, heroYaw;
        double minOverBed;
        bool leftLouder;
    } cases[] = {
        // Steps: the Done-when margin at 15 units, still clear at 25.
        {"step 15 left", &MonsterAiScr::OnAnimEvent, 0.25f, 15, -1, 0, 6.0, true},
        {"step 15 right", &MonsterAiScr::OnAnimEvent, 0.25f, 15, +1, 0, 6.0, false},
        {"step 15 left, hero turned round", &MonsterAiScr::OnAnimEvent, 0.25f, 15, -1, 180, 6.0,
         false},
        {"step 25 left", &MonsterAiScr::OnAnimEvent, 0.25f, 25, -1, 0, 3.0, true},
        {"step 25 right, hero turned round", &MonsterAiScr::OnAnimEvent, 0.25f, 25, +1, 180, 3.0,
         true},
        // A breath swells: it is measured over its first in-and-out.
        {"breath 15 left", &MonsterAiScr::Breath, 1.3f, 15, -1, 0, 6.0, true},
        {"breath 25 right", &MonsterAiScr::Breath, 1.3f, 25, +1, 0, 3.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Face(c.heroYaw);
        Place(c.distance, c.side);
        const Heard h = Listen(c.sound, c.window);
        ASSERT_EQ(h.plays, 1u) << "nothing else may sound in the window";
        EXPECT_GE(h.overBed, c.minOverBed);
        // Panned to its side: at least 6 dB between the ears.
        if (c.leftLouder)
            EXPECT_GE(h.leftOverRight, 6.0);
        else
            EXPECT_LE(h.leftOverRight, -6.0);
        std::printf("%-34s over bed %+5.1f dB, left-right %+5.1f dB\n", c.name, h.overBed,
                    h.leftOverRight);
    }
}

}  // namespace karvoth::testing
