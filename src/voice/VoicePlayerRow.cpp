/*
 * Sets up the mute button of one player row: it finds the button and the voice component, hides
 * the button where it has no use, writes its label and subscribes a click that flips the mute. The
 * label is written at setup and on a click, not when talking starts or stops in between.
 */
#include "voice/VoicePlayerRow.h"

#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"
#include "voice/VoiceChatScr.h"

namespace karvoth {

namespace {
GameObject* Child(GameObject& row, const char* name) {
    for (Transform* c : row.transform().children())
        if (c->gameObject().name() == name) return &c->gameObject();
    return nullptr;
}

void Label(GameObject& button, const VoiceChatScr& voice, int32_t playerId) {
    Text* t = button.GetComponentInChildren<Text>();
    if (!t) return;
    // Mute is tested first, so a muted player who speaks still reads as muted.
    if (voice.IsMuted(playerId))
        t->SetText("<color=#d9402e>muted</color>");
    else if (voice.IsSpeaking(playerId))
        t->SetText("<color=#ffbd4d>talking</color>");
    else
        t->SetText("mute");
}
}  // namespace

void AttachVoiceControl(GameObject& row, int32_t playerId, bool own) {
    GameObject* button = Child(row, "Voice");
    if (!button) return;
    GameObject* hub = row.engine().Find("GeneralObj");
    VoiceChatScr* voice = hub ? hub->GetComponent<VoiceChatScr>() : nullptr;
    button->SetActive(!own && voice);
    if (own || !voice) return;
    Label(*button, *voice, playerId);
    // The handler holds plain pointers to the component and the button, so both must still exist
    // when a click comes.
    if (auto* b = button->GetComponent<Button>())
        b->onClick.Subscribe([voice, playerId, button] {
            voice->ToggleMute(playerId);
            Label(*button, *voice, playerId);
        });
}

}  // namespace karvoth
