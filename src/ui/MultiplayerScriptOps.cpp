// Headless script operations of multiplayer play, so several `karvoth
// --headless` processes can share one room: connect to a relay, create,
// join or leave a room, host one on this machine, chat and place signs.
#include <cmath>

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/core/Text.h"
#include "headless/ScriptOps.h"
#include "net/ClientScr.h"
#include "net/NakamaNetwork.h"
#include "net/RelayAddress.h"
#include "ui/CanvasScr.h"

namespace karvoth {

namespace {

// The references are valid just for one script call: OnNet builds a fresh Net each time, so an op
// body must not keep it for later.
struct Net {
    GeneralScr& gm;
    NakamaNetwork& match;
    ClientScr& client;
};

// Turns an op body into the function a script op needs. The three components are looked up at
// every call, not when the op is added, so an op keeps working after the scene changes. If one of
// them is missing, the call fails and names the active scene.
template <class Fn>
std::function<bool(ScriptCall&)> OnNet(Fn fn) {
    return [fn](ScriptCall& call) {
        GeneralScr* g = FindGeneralScr(call.engine);
        auto* n = g ? g->GetComponent<NakamaNetwork>() : nullptr;
        auto* c = g ? g->GetComponent<ClientScr>() : nullptr;
        if (!g || !n || !c)
            return call.Fail("no game manager with its network in scene " +
                             call.engine.scenes().activeSceneName());
        Net net{*g, *n, *c};
        return fn(net, call);
    };
}

// The checkers here return the index of the first bad argument and put the reason in `why`, or
// return -1 if they have no objection. The parsed host and port are dropped; the op parses them
// again.
int CheckAddress(const std::vector<std::string>& a, std::string& why) {
    std::string host;
    int port = 2021;
    if (!a.empty() && !ParseRelayAddress(a[0], host, port)) {
        why = "expected HOST or HOST:PORT";
        return 0;
    }
    return -1;
}

// The arguments go by position, so a capacity needs a visibility before it and a name needs both:
// "private 8 Den" passes, while "private 65" returns 1.
int CheckCreate(const std::vector<std::string>& a, std::string& why) {
    if (!a.empty() && a[0] != "public" && a[0] != "private") {
        why = "expected public or private";
        return 0;
    }
    int n = 0;
    if (a.size() > 1 && (!ParseWhole(a[1], n) || n < 1 || n > 64)) {
        why = "capacity must be 1 to 64 players";
        return 1;
    }
    if (a.size() > 2 && (a[2].empty() || a[2].size() > 40)) {
        why = "a room name of 1 to 40 characters";
        return 2;
    }
    return -1;
}

// NaN and infinity are refused along with text that does not parse, so a position that passes is
// finite on all three axes.
int CheckSign(const std::vector<std::string>& a, std::string& why) {
    for (size_t i = 0; i < a.size(); ++i) {
        float v = 0;
        if (!ParseWhole(a[i], v) || !std::isfinite(v)) {
            why = "a position is three numbers";
            return int(i);
        }
    }
    return -1;
}

}  // namespace

void AddMultiplayerScriptOps(ScriptOps& ops) {
    ops.Add({"Connect", 0, 1, "Connect [HOST:PORT]", OnNet([](Net& n, ScriptCall& call) {
                 if (!call.args().empty()) {
                     std::string host;
                     // Parsing starts from the client's current port, not from the 2021 used in
                     // the check.
                     int port = n.client.ServerPort;
                     ParseRelayAddress(call.args()[0], host, port);
                     n.client.ServerIP = host;
                     n.client.ServerPort = port;
                 }
                 // The address must be in the client before this call. The op succeeds once the
                 // attempt is started, so a script has to wait for the connection before it
                 // creates or joins a room.
                 n.gm.ConnectToMaster();
                 return true;
             }),
             CheckAddress});
    ops.Add({"CreateRoom", 0, 3, "CreateRoom [public|private] [CAPACITY] [NAME]",
             OnNet([](Net& n, ScriptCall& call) {
                 const auto& a = call.args();
                 if (!n.match.IsAuthenticated) return call.Fail("not connected to a relay");
                 // With no arguments the room is public.
                 const bool visible = a.empty() || a[0] == "public";
                 if (a.size() > 1) {
                     int cap = 4;
                     ParseWhole(a[1], cap);
                     // The game manager and the network component each hold a capacity, so both
                     // are set, and before the room is made. Without the argument both keep what
                     // they had.
                     n.gm.MaxPlayers = cap;
                     n.match.MaxPlayers = cap;
                 }
                 if (a.size() > 2) {
                     // A named room goes straight to the network component, past the game
                     // manager's own create calls, so the server flag is set here.
                     n.gm.IsServer = true;
                     n.match.CreateNamedMatch(a[2], visible);
                 } else if (visible) {
                     n.gm.CreateRoom();
                 } else {
                     n.gm.CreatePrivateRoom();
                 }
                 return true;
             }),
             CheckCreate});
    ops.Add({"JoinRoom", 1, 1, "JoinRoom NAME_OR_CODE", OnNet([](Net& n, ScriptCall& call) {
                 if (!n.match.IsAuthenticated) return call.Fail("not connected to a relay");
                 n.gm.JoinRoom(call.args()[0]);
                 return true;
             }),
             nullptr});
    ops.Add({"LeaveRoom", 0, 0, "LeaveRoom", OnNet([](Net& n, ScriptCall&) {
                 n.gm.FullDisconnect();
                 n.gm.GoToScene("MainMenu", 0);
                 return true;
             }),
             nullptr});
    ops.Add({"HostHere", 0, 0, "HostHere", OnNet([](Net& n, ScriptCall& call) {
                 n.gm.HostOnThisComputer();
                 // HostOnThisComputer's outcome is read from the address it leaves behind; an
                 // empty one means failure.
                 if (n.gm.LocalHostAddress.empty())
                     return call.Fail("could not listen on port " + std::to_string(n.client.ServerPort));
                 return true;
             }),
             nullptr});
    ops.Add({"Chat", 1, 64, "Chat TEXT...", OnNet([](Net& n, ScriptCall& call) {
                 std::string text;
                 for (const std::string& w : call.args()) text += (text.empty() ? "" : " ") + w;
                 const std::string line = n.gm.Nickname + ":" + text;
                 // The nickname and colon count towards the limit: "Ann:" takes 4 bytes and leaves
                 // 95 for the text. The test comes before the line is shown or sent, so a refused
                 // line has no effect.
                 if (line.size() > 99) return call.Fail("a chat line is at most 99 bytes");
                 // The line is put on this process's own overlay and then sent; a scene without a
                 // canvas still sends it.
                 if (GameObject* c = call.engine.Find("Canvas"))
                     if (auto* hud = c->GetComponent<CanvasScr>()) hud->ChatText(line);
                 n.gm.SendChatText(line);
                 return true;
             }),
             nullptr});
    ops.Add({"Sign", 3, 3, "Sign X Y Z", OnNet([](Net& n, ScriptCall& call) {
                 float v[3] = {};
                 for (int i = 0; i < 3; ++i) ParseWhole(call.args()[size_t(i)], v[i]);
                 const Vector3 pos(v[0], v[1], v[2]);
                 // The size is tested before the index. Without a template no local sign appears,
                 // but the position is still sent.
                 if (n.gm.GuiItemsToCreate.size() > 3 && n.gm.GuiItemsToCreate[3])
                     call.engine.Instantiate(n.gm.GuiItemsToCreate[3], pos, Quaternion::identity());
                 n.gm.SendSign(pos);
                 return true;
             }),
             CheckSign});
}

}  // namespace karvoth
