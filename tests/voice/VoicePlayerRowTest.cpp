// The player list's voice button mutes and unmutes one player and says so;
// the player's own row has none.
#include <gtest/gtest.h>

#include "engine/ui/Ui.h"
#include "support/GameWorld.h"
#include "voice/VoiceChatScr.h"
#include "voice/VoicePlayerRow.h"

namespace karvoth::testing {
namespace {

TEST(VoicePlayerRow, TheButtonMutesThatPlayer) {
    GameWorld w;
    w.Boot();
    Engine& e = w.engine();
    auto* voice = w.gm()->GetComponent<VoiceChatScr>();
    ASSERT_NE(voice, nullptr);
    GameObject* other = e.Instantiate(e.templates().Get("PlayerListRow"), nullptr, false);
    GameObject* own = e.Instantiate(e.templates().Get("PlayerListRow"), nullptr, false);
    // The two rows come from one template, so what differs between them is only the id and the
    // last flag, true for the player's own row.
    AttachVoiceControl(*other, 7, false);
    AttachVoiceControl(*own, 3, true);
    // Gives null for a row without a child of that name, so the assert below stops the test before
    // anything is dereferenced.
    auto button = [](GameObject* row) {
        for (Transform* c : row->transform().children())
            if (c->gameObject().name() == "Voice") return &c->gameObject();
        return static_cast<GameObject*>(nullptr);
    };
    ASSERT_TRUE(button(other) && button(own));
    EXPECT_FALSE(button(own)->activeSelf()) << "nobody mutes themselves";
    Text* label = button(other)->GetComponentInChildren<Text>();
    EXPECT_EQ(label->text(), "mute");

    button(other)->GetComponent<Button>()->Press();
    EXPECT_TRUE(voice->IsMuted(7));
    // The label starts as "mute", which does not contain "muted", so this search can pass only
    // once the press has changed the text.
    EXPECT_NE(label->text().find("muted"), std::string::npos);
    button(other)->GetComponent<Button>()->Press();
    EXPECT_FALSE(voice->IsMuted(7));
    EXPECT_FALSE(voice->IsMuted(3));
}

}  // namespace
}  // namespace karvoth::testing
