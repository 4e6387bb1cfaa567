// Headless script operations of the voice chat: open the voice page (its
// meter runs while it is open) and mute or unmute another player.
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/core/Text.h"
#include "headless/ScriptOps.h"
#include "voice/VoiceChatScr.h"

namespace karvoth {

void AddVoiceScriptOps(ScriptOps& ops) {
    ops.Add({"VoicePage", 0, 1, "VoicePage [open|close]", [](ScriptCall& call) {
                 GameObject* page = call.engine.Find("VoicePage");
                 if (!page) {
                     // The page is inactive: look for it under the settings pages.
                     for (GameObject* o : call.engine.FindGameObjectsWithTag("Windows"))
                         for (Transform* c : o->transform().children())
                             if (c->gameObject().name() == "VoicePage") page = &c->gameObject();
                 }
                 if (!page) return call.Fail("no voice page in scene " +
                                             call.engine.scenes().activeSceneName());
                 const bool open = call.args().empty() || call.args()[0] != "close";
                 if (open && page->transform().parent())
                     page->transform().parent()->gameObject().SetActive(true);
                 page->SetActive(open);
                 return true;
             },
             nullptr});
    ops.Add({"Mute", 1, 2, "Mute PLAYER_ID [on|off]", [](ScriptCall& call) {
                 GeneralScr* g = FindGeneralScr(call.engine);
                 auto* v = g ? g->GetComponent<VoiceChatScr>() : nullptr;
                 int id = 0;
                 if (!v) return call.Fail("no voice chat in this scene");
                 if (!ParseWhole(call.args()[0], id)) return call.Fail("not a player id: " + call.args()[0]);
                 v->SetMuted(id, call.args().size() < 2 || call.args()[1] != "off");
                 return true;
             },
             nullptr});
}

}  // namespace karvoth
