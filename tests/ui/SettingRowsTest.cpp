// The rows of the settings page and of the voice page: a step or a click
// on a bar is stored and saved at once and the row redrawn; a row that is
// not there changes nothing; a change made elsewhere shows on the next
// frame; the settings page applies the quality preset as it saves.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <ostream>

#include "content/HudContent.h"
#include "engine/render/RenderSystem.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Ui.h"
#include "support/GameWorld.h"
#include "ui/PlayerSettings.h"
#include "ui/SettingRowsScr.h"

namespace karvoth::testing {
namespace {

using Kind = PlayerSettings::Setting::Kind;

// One settings page under test. The name ends up in the test names and failure messages; build
// returns the page's root object, which must carry the SettingRowsScr.
struct Page {
    const char* name;
    std::function<GameObject*(Engine&, GameObject*)> build;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Page.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Page& p, std::ostream* os) { *os << p.name << " page"; }

// The lambdas bring two builders with different argument lists to one signature, so every TEST_P
// below runs once per page.
const Page kPages[] = {
    {"Settings", [](Engine& e, GameObject* p) { return BuildSettingsPage(e, p, {}); }},
    {"Voice", [](Engine& e, GameObject* p) { return BuildVoiceSettingsPage(e, p); }},
};

class SettingRows : public ::testing::TestWithParam<Page> {
protected:
    // A fatal assertion here makes GoogleTest skip the test body, which is why the tests use rows_
    // and row 0 without checking them again. The closing frame gives the rows a chance to draw
    // before their first text is compared.
    void SetUp() override {
        GameObject* canvas = engine().CreateGameObject("Canvas");
        canvas->AddComponent<Canvas>();
        page_ = GetParam().build(engine(), canvas);
        page_->SetActive(true);
        rows_ = page_->GetComponent<SettingRowsScr>();
        ASSERT_NE(rows_, nullptr);
        ASSERT_FALSE(rows_->Rows.empty());
        engine().Step(kDt);
    }
    Engine& engine() { return world_.engine(); }
    SettingsStore& store() { return engine().settings(); }
    // Reads the store directly and not through the row, so comparing Shown with Expected exposes a
    // label that lags behind the saved value.
    float Stored(size_t i) { return PlayerSettings::Read(store(), *rows_->Rows[i].setting); }
    std::string Shown(size_t i) { return rows_->Rows[i].value->text(); }
    std::string Expected(size_t i) { return PlayerSettings::Format(*rows_->Rows[i].setting, Stored(i)); }
    // When no row matches, this records a non-fatal failure and returns 0: the test carries on
    // with the first row but is already marked as failed.
    size_t FirstOf(Kind kind) {
        for (size_t i = 0; i < rows_->Rows.size(); ++i)
            if (rows_->Rows[i].setting->kind == kind) return i;
        ADD_FAILURE() << "no row of that kind";
        return 0;
    }

    GameWorld world_;
    // Both pointers refer to objects living in world_ and are usable only as long as it exists.
    GameObject* page_ = nullptr;
    SettingRowsScr* rows_ = nullptr;
};

TEST_P(SettingRows, AStepIsStoredSavedAndShownAtOnce) {
    for (size_t i = 0; i < rows_->Rows.size(); ++i) {
        const PlayerSettings::Setting& s = *rows_->Rows[i].setting;
        SCOPED_TRACE(std::string(s.key));
        EXPECT_EQ(Shown(i), Expected(i));
        const float before = Stored(i);
        // Down from the default unless it sits at the bottom.
        const int steps = before > s.min ? -1 : +1;
        rows_->Change(i, steps);
        EXPECT_FALSE(store().dirty()) << "the change was not saved";
        EXPECT_NE(Stored(i), before);
        EXPECT_EQ(Shown(i), Expected(i)) << "the row shows the old value";
        // The opposite step has to cancel the first exactly, so each row leaves its stored value
        // as it found it before the next row is tried.
        rows_->Change(i, -steps);
        EXPECT_FLOAT_EQ(Stored(i), before);
    }
}

TEST_P(SettingRows, ABarClickSetsTheSliderThereAndMovesItsFill) {
    const size_t i = FirstOf(Kind::Slider);
    const PlayerSettings::Setting& s = *rows_->Rows[i].setting;
    rows_->SetFraction(i, 0.5f);
    const float v = Stored(i);
    // The value may snap to a step, so it can miss the exact middle by half a step. On a slider
    // from 0 to 5 in steps of 1 the middle is 2.5, and both 2 and 3 pass.
    EXPECT_NEAR(v, s.min + 0.5f * (s.max - s.min), s.step / 2 + 1e-4f);
    EXPECT_FALSE(store().dirty());
    EXPECT_EQ(Shown(i), Expected(i));
    GameObject* fill = rows_->Rows[i].fill.get();
    ASSERT_NE(fill, nullptr);
    // The expected fill comes from the stored value, not from the 0.5 clicked: with 3 stored on a
    // 0 to 5 slider the fill is 0.6 wide.
    EXPECT_NEAR(fill->transform().localScale().x, (v - s.min) / (s.max - s.min), 1e-4f);
}

TEST_P(SettingRows, ARowThatIsNotThereChangesNothing) {
    const uint64_t before = store().changes();
    // The size is the first index past the end, the closest possible miss; past + 100 below covers
    // one far outside.
    const size_t past = rows_->Rows.size();
    rows_->Change(past, +1);
    rows_->SetFraction(past, 0.5f);
    rows_->Change(past + 100, -1);
    EXPECT_EQ(store().changes(), before);
}

TEST_P(SettingRows, AChangeMadeElsewhereShowsOnTheNextFrame) {
    const size_t i = FirstOf(Kind::Slider);
    const PlayerSettings::Setting& s = *rows_->Rows[i].setting;
    // Writes to the store behind the back of rows_, so only the row's own work during the next
    // frame can bring the text and fill up to date. The minimum makes the expected fill width 0.
    PlayerSettings::Write(store(), s, s.min);
    engine().Step(kDt);
    EXPECT_EQ(Shown(i), PlayerSettings::Format(s, s.min));
    EXPECT_NEAR(rows_->Rows[i].fill->transform().localScale().x, 0.0f, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Pages, SettingRows, ::testing::ValuesIn(kPages),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(SettingsPageRows, TheQualityRowSwitchesThePresetAsItSaves) {
    GameWorld w;
    GameObject* canvas = w.engine().CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    auto* rows = BuildSettingsPage(w.engine(), canvas, {})->GetComponent<SettingRowsScr>();
    ASSERT_NE(rows, nullptr);
    // Starting at the size means "not found": if no row has the quality key, the assertion after
    // the loop stops the test before q is used as an index.
    size_t q = rows->Rows.size();
    for (size_t i = 0; i < rows->Rows.size(); ++i)
        if (rows->Rows[i].setting->key == PlayerSettings::kQuality) q = i;
    ASSERT_LT(q, rows->Rows.size());
    // Round the three presets (the choice wraps), each applied as it is stored.
    for (int n = 0; n < 3; ++n) {
        const int before = Rendering(w.engine()).GetQualityLevel();
        rows->Change(q, +1);
        // The old level is read from the renderer and the new one from the store, so the two
        // checks pass only if both move together. The fallback of -1 stands for a key that was
        // never stored.
        const int stored = w.engine().settings().GetInt(PlayerSettings::kQuality, -1);
        EXPECT_NE(stored, before);
        EXPECT_EQ(Rendering(w.engine()).GetQualityLevel(), stored);
    }
}

}  // namespace
}  // namespace karvoth::testing
