#pragma once
// The game messages that players exchange through the match layer: one
// payload struct per case and, at the end, the one table of the cases (who
// sends each, to whom, who handles it) that the dispatcher works from
// (MessageDispatch.h). Each payload's layout is
// written once, in its Serialize, which a WriteStream runs to build the bytes
// and a ReadStream runs to parse them (see PayloadStream.h).
//
// Example, the sign marker (case 17): three floats in a 14-byte package sent
// whole, so two zero bytes follow the fields:
//     struct Sign {
//         static constexpr Case kCase = Case::Sign;
//         static constexpr bool kTrimmed = false;
//         float X = 0, Y = 0, Z = 0;
//         int Capacity() const { return 14; }
//         template <class S> void Serialize(S& s) { s.Float(X); s.Float(Y); s.Float(Z); }
//     };
//     protocol::Write(BufferWrite, Sign{x, y, z});   // 14 bytes
//     Sign got = protocol::Read<Sign>(BufferRead, data);
#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "protocol/GameTypes.h"
#include "protocol/PayloadStream.h"

namespace karvoth::protocol {

enum class Case : int32_t {
    Scene = 1,
    Hero = 2,
    ItemState = 3,
    UseItem = 4,
    FlyKey = 5,
    MonsterState = 6,
    KillHero = 7,
    Inventory = 8,
    AskShkaf = 9,
    OkShkaf = 10,
    ExitShkaf = 11,
    MeDie = 12,
    ServerParams = 13,
    LiveUse = 14,
    AskNextLevel = 15,
    ChatText = 16,
    Sign = 17,
    SoundAtPos = 18,
    MyName = 19,
    // Cases added later start at 100, apart from the first nineteen, so a
    // peer of an older version (which drops numbers it doesn't know) is
    // never mistaken about which is which.
    Voice = 100,
};

// Who may send a case. Host cases are accepted only from the current host.
enum class From : uint8_t { Host, AnyPlayer, Client };
// To every other player, to one player, or either (scene change).
enum class To : uint8_t { All, One, AllOrOne };

// ------------------------------------------------------------------ payloads

// Case 1: the scene everybody plays, by build index; restart 1 reloads a
// level without restoring saved progress.
struct SceneChange {
    static constexpr Case kCase = Case::Scene;
    static constexpr bool kTrimmed = true;
    int32_t SceneIdx = 0;
    int32_t IsRestart = 0;
    bool operator==(const SceneChange&) const = default;
    int Capacity() const { return 8; }
    template <class S>
    void Serialize(S& s) {
        s.Int(SceneIdx);
        s.Int(IsRestart);
    }
};

// Case 2: one player's own hero, ten times a second. 57 bytes plus the
// nickname; a nickname over 27 bytes does not fit and nothing is sent.
struct HeroState {
    static constexpr Case kCase = Case::Hero;
    static constexpr bool kTrimmed = true;
    static constexpr int kFixedBytes = 57;
    int32_t PlayerID = 0;
    float X = 0, Y = 0, Z = 0;
    float RotY = 0;
    int32_t AnimHash = 0;
    uint8_t IsDie = 0;
    uint8_t IsInShkaf = 0;
    uint8_t IsLight = 0;
    uint8_t IsSit = 0;
    float AnimationDuration = 0;
    float FlashlightQw = 1, FlashlightQx = 0, FlashlightQy = 0, FlashlightQz = 0;
    float Noise = 0;
    std::string Nickname;
    int32_t Lives = 0;
    bool operator==(const HeroState&) const = default;
    int Capacity() const { return 84; }
    template <class S>
    void Serialize(S& s) {
        s.Int(PlayerID);
        s.Float(X);
        s.Float(Y);
        s.Float(Z);
        s.Float(RotY);
        s.Int(AnimHash);
        s.Byte(IsDie);
        s.Byte(IsInShkaf);
        s.Byte(IsLight);
        s.Byte(IsSit);
        s.Float(AnimationDuration);
        s.Float(FlashlightQw);
        s.Float(FlashlightQx);
        s.Float(FlashlightQy);
        s.Float(FlashlightQz);
        s.Float(Noise);
        s.Ascii(Nickname);
        s.Int(Lives);
    }
};

// Item types whose state record carries the animation state and the
// opened (or, for a wardrobe, busy) byte.
constexpr bool ItemHasAnimState(int32_t type) {
    return type == ItemType::Door || type == ItemType::DoorUnchecked || type == ItemType::Safe ||
           type == ItemType::Drawer || type == ItemType::Wardrobe;
}
constexpr bool ItemHasFlag(int32_t type) {
    return ItemHasAnimState(type);
}

struct ItemRecord {
    int32_t ID = -1;
    int32_t ItemIdx = 0;
    bool IsSmallItem = false;
    int32_t AnimHash = 0;  // doors, safes, drawers, wardrobes only
    uint8_t Flag = 0;      // IsOpened, or IsBusy for a wardrobe
    bool operator==(const ItemRecord&) const = default;
    template <class S>
    void Serialize(S& s) {
        s.Int(ID);
        s.Int(ItemIdx);
        s.Bool(IsSmallItem);
        if (ItemHasAnimState(ItemIdx)) s.Int(AnimHash);
        if (ItemHasFlag(ItemIdx)) s.Byte(Flag);
    }
};

// Case 3: the host's items. 32 bytes a record of capacity, sent whole.
struct ItemState {
    static constexpr Case kCase = Case::ItemState;
    static constexpr bool kTrimmed = false;
    static constexpr int kMinRecordBytes = 9;
    std::vector<ItemRecord> Items;
    bool operator==(const ItemState&) const = default;
    int Capacity() const { return 32 * static_cast<int>(Items.size()); }
    template <class S>
    void Serialize(S& s) {
        s.List(Items, kMinRecordBytes, [](S& st, ItemRecord& r) { r.Serialize(st); });
    }
};

// Case 4: a player used an item (door, drawer, safe, key) and asks the host.
struct UseItem {
    static constexpr Case kCase = Case::UseItem;
    static constexpr bool kTrimmed = false;
    int32_t ID = -1;
    int32_t ItemIdx = 0;
    bool operator==(const UseItem&) const = default;
    int Capacity() const { return 32; }
    template <class S>
    void Serialize(S& s) {
        s.Int(ID);
        s.Int(ItemIdx);
    }
};

// Case 5: the host gave a key to a player; everybody shows it flying there.
struct FlyKey {
    static constexpr Case kCase = Case::FlyKey;
    static constexpr bool kTrimmed = false;
    int32_t ID = -1;
    int32_t ItemIdx = 0;
    int32_t PlayerID = 0;
    bool operator==(const FlyKey&) const = default;
    int Capacity() const { return 32; }
    template <class S>
    void Serialize(S& s) {
        s.Int(ID);
        s.Int(ItemIdx);
        s.Int(PlayerID);
    }
};

struct MonsterRecord {
    int32_t ID = -1;
    float X = 0, Y = 0, Z = 0;
    float RotY = 0;
    int32_t AnimHash = 0;
    int32_t TargetTrId = 99999;  // 99999: no target
    bool IsVisible = false;
    bool operator==(const MonsterRecord&) const = default;
    template <class S>
    void Serialize(S& s) {
        s.Int(ID);
        s.Float(X);
        s.Float(Y);
        s.Float(Z);
        s.Float(RotY);
        s.Int(AnimHash);
        s.Int(TargetTrId);
        s.Bool(IsVisible);
    }
};

// Case 6: the host's monsters. 42 bytes a record of capacity, sent whole.
struct MonsterState {
    static constexpr Case kCase = Case::MonsterState;
    static constexpr bool kTrimmed = false;
    static constexpr int kRecordBytes = 29;
    std::vector<MonsterRecord> Monsters;
    bool operator==(const MonsterState&) const = default;
    int Capacity() const { return 42 * static_cast<int>(Monsters.size()); }
    template <class S>
    void Serialize(S& s) {
        s.List(Monsters, kRecordBytes, [](S& st, MonsterRecord& r) { r.Serialize(st); });
    }
};

// Case 7: the host tells a player that a monster killed it.
struct KillHero {
    static constexpr Case kCase = Case::KillHero;
    static constexpr bool kTrimmed = false;
    int32_t HeroId = 0;
    int32_t TypeOfMonster = 0;
    bool operator==(const KillHero&) const = default;
    int Capacity() const { return 12; }
    template <class S>
    void Serialize(S& s) {
        s.Int(HeroId);
        s.Int(TypeOfMonster);
    }
};

struct InventoryEntry {
    int32_t ItemIdx = 0;
    int32_t ItemKey = 0;
    bool operator==(const InventoryEntry&) const = default;
};

// Case 8: the host's shared inventory, which replaces every client's.
struct Inventory {
    static constexpr Case kCase = Case::Inventory;
    static constexpr bool kTrimmed = false;
    std::vector<InventoryEntry> Items;
    bool operator==(const Inventory&) const = default;
    int Capacity() const { return 8 * static_cast<int>(Items.size()) + 8; }
    template <class S>
    void Serialize(S& s) {
        s.List(Items, 8, [](S& st, InventoryEntry& e) {
            st.Int(e.ItemIdx);
            st.Int(e.ItemKey);
        });
    }
};

// Cases 9, 10, 11: the wardrobe handshake, each naming one wardrobe.
template <Case C>
struct ShkafMessage {
    static constexpr Case kCase = C;
    static constexpr bool kTrimmed = false;
    int32_t ShkafId = -1;
    bool operator==(const ShkafMessage&) const = default;
    int Capacity() const { return 8; }
    template <class S>
    void Serialize(S& s) {
        s.Int(ShkafId);
    }
};
using AskShkaf = ShkafMessage<Case::AskShkaf>;
using OkShkaf = ShkafMessage<Case::OkShkaf>;
using ExitShkaf = ShkafMessage<Case::ExitShkaf>;

// Case 12: the sender died.
struct MeDie {
    static constexpr Case kCase = Case::MeDie;
    static constexpr bool kTrimmed = false;
    std::string Nickname;
    bool operator==(const MeDie&) const = default;
    int Capacity() const { return 40; }
    template <class S>
    void Serialize(S& s) {
        s.Ascii(Nickname);
    }
};

// Case 13: the host's lives and selected stage (1-based).
struct ServerParams {
    static constexpr Case kCase = Case::ServerParams;
    static constexpr bool kTrimmed = false;
    int32_t Lives = 0;
    int32_t SelectedLevel = 0;
    bool operator==(const ServerParams&) const = default;
    int Capacity() const { return 16; }
    template <class S>
    void Serialize(S& s) {
        s.Int(Lives);
        s.Int(SelectedLevel);
    }
};

// Case 14: a life was used; four zero bytes, nothing to read.
struct LiveUse {
    static constexpr Case kCase = Case::LiveUse;
    static constexpr bool kTrimmed = false;
    bool operator==(const LiveUse&) const = default;
    int Capacity() const { return 4; }
    template <class S>
    void Serialize(S& s) {
        s.Pad(4);
    }
};

// Case 15: a client asks the host for the level at index LevelIdx of Levels.
struct AskNextLevel {
    static constexpr Case kCase = Case::AskNextLevel;
    static constexpr bool kTrimmed = false;
    int32_t LevelIdx = 0;
    bool operator==(const AskNextLevel&) const = default;
    int Capacity() const { return 8; }
    template <class S>
    void Serialize(S& s) {
        s.Int(LevelIdx);
    }
};

// Case 16: one chat line, UTF-8, at most 99 bytes.
struct ChatText {
    static constexpr Case kCase = Case::ChatText;
    static constexpr bool kTrimmed = false;
    std::string Text;
    bool operator==(const ChatText&) const = default;
    int Capacity() const { return 100; }
    template <class S>
    void Serialize(S& s) {
        s.Utf8(Text);
    }
};

// Case 17: a sign marker placed at a point.
struct Sign {
    static constexpr Case kCase = Case::Sign;
    static constexpr bool kTrimmed = false;
    float X = 0, Y = 0, Z = 0;
    bool operator==(const Sign&) const = default;
    int Capacity() const { return 14; }
    template <class S>
    void Serialize(S& s) {
        s.Float(X);
        s.Float(Y);
        s.Float(Z);
    }
};

// Case 18: a sound of the sound table heard at a point.
struct SoundAtPos {
    static constexpr Case kCase = Case::SoundAtPos;
    static constexpr bool kTrimmed = false;
    int32_t SoundIdx = 0;
    float X = 0, Y = 0, Z = 0;
    bool operator==(const SoundAtPos&) const = default;
    int Capacity() const { return 16; }
    template <class S>
    void Serialize(S& s) {
        s.Int(SoundIdx);
        s.Float(X);
        s.Float(Y);
        s.Float(Z);
    }
};

// Case 19: the sender's name, on entering a room.
struct MyName {
    static constexpr Case kCase = Case::MyName;
    static constexpr bool kTrimmed = true;
    std::string Nickname;
    bool operator==(const MyName&) const = default;
    int Capacity() const { return 40; }
    template <class S>
    void Serialize(S& s) {
        s.Ascii(Nickname);
    }
};

// Case 100: 20 ms of one player's voice, sent to every other player of the
// room while that player talks (and never while nobody does). The speaker
// is the sender the relay stamps on the message, never a payload field, so
// nobody can speak as another. A 16-bit packet length out of 1..400, or
// bytes after the packet, make the payload fail to read.
struct VoiceFrame {
    static constexpr Case kCase = Case::Voice;
    static constexpr bool kTrimmed = true;
    static constexpr int kMaxPacket = 400;
    static constexpr int kHeaderBytes = 4 + 1 + 2;
    static constexpr uint8_t kLastOfSpurt = 1;  // Flags bit 0

    int32_t Sequence = 0;  // one more for every frame the speaker sends
    uint8_t Flags = 0;
    std::vector<uint8_t> Packet;  // one Opus packet of 20 ms
    bool operator==(const VoiceFrame&) const = default;
    int Capacity() const { return kHeaderBytes + kMaxPacket; }
    template <class S>
    void Serialize(S& s) {
        s.Int(Sequence);
        s.Byte(Flags);
        s.Blob(Packet, kMaxPacket);
        s.End();
    }
};

// ------------------------------------------------------------------ the table

// One row of the message table. The payload type names the case (its kCase)
// and its layout; the rest are the rules the dispatcher applies before the
// handler sees the message:
//   sender     who may send it (a host case only from the announced host);
//   receiver   to everybody or to one player (documentation of the senders);
//   hostOnly   only the host acts on it, clients drop it unread;
//   anyScene   handled in every scene, not only in levels and the lobby;
//   ownId      a payload field that must hold the sender's own player id.
// The handler is the receiving side's `Handle(const Payload&, int32_t sender)`
// overload; the dispatcher calls it with the decoded, checked payload.
template <class M>
struct Row {
    using Payload = M;
    const char* name;
    From sender;
    To receiver = To::All;
    bool hostOnly = false;
    bool anyScene = false;
    int32_t M::*ownId = nullptr;
};

// Every case, in case-number order. A new case: its number in Case, its
// payload struct above, one row here, one Handle overload in the session.
inline constexpr auto kMessageTable = std::tuple{
    Row<SceneChange>{.name = "scene change", .sender = From::Host, .receiver = To::AllOrOne,
                     .anyScene = true},
    Row<HeroState>{.name = "hero state", .sender = From::AnyPlayer, .ownId = &HeroState::PlayerID},
    Row<ItemState>{.name = "item state", .sender = From::Host},
    Row<UseItem>{.name = "use item", .sender = From::AnyPlayer, .hostOnly = true},
    Row<FlyKey>{.name = "key flies to a player", .sender = From::Host},
    Row<MonsterState>{.name = "monster state", .sender = From::Host},
    Row<KillHero>{.name = "kill hero", .sender = From::Host, .receiver = To::One},
    Row<Inventory>{.name = "shared inventory", .sender = From::Host},
    Row<AskShkaf>{.name = "ask for a wardrobe", .sender = From::Client, .hostOnly = true},
    Row<OkShkaf>{.name = "wardrobe granted", .sender = From::Host, .receiver = To::One},
    Row<ExitShkaf>{.name = "left a wardrobe", .sender = From::Client},
    Row<MeDie>{.name = "a player died", .sender = From::AnyPlayer},
    Row<ServerParams>{.name = "host parameters", .sender = From::Host},
    Row<LiveUse>{.name = "a life was used", .sender = From::AnyPlayer, .hostOnly = true},
    Row<AskNextLevel>{.name = "ask for the next level", .sender = From::Client, .hostOnly = true},
    Row<ChatText>{.name = "chat line", .sender = From::AnyPlayer},
    Row<Sign>{.name = "sign marker", .sender = From::AnyPlayer},
    Row<SoundAtPos>{.name = "sound at a position", .sender = From::AnyPlayer},
    Row<MyName>{.name = "player name", .sender = From::AnyPlayer},
    Row<VoiceFrame>{.name = "voice frame", .sender = From::AnyPlayer},
};

inline constexpr size_t kCaseCount = std::tuple_size_v<decltype(kMessageTable)>;

// A row's rules without its payload type, for code that has only a number.
struct CaseInfo {
    Case number;
    const char* name;
    From sender;
    To receiver;
    bool handledByHostOnly;  // clients drop it unread
    bool anyScene;           // handled outside level scenes too
};

template <class M>
constexpr CaseInfo InfoOf(const Row<M>& r) {
    return {M::kCase, r.name, r.sender, r.receiver, r.hostOnly, r.anyScene};
}

inline constexpr std::array<CaseInfo, kCaseCount> kCases =
    std::apply([](const auto&... row) { return std::array<CaseInfo, kCaseCount>{InfoOf(row)...}; },
               kMessageTable);

inline constexpr int kFirstCase = 1;
// The highest case number (the table may have gaps before it).
inline constexpr int kLastCase = static_cast<int>(kCases.back().number);

constexpr bool TableIsInOrder() {
    if (static_cast<int32_t>(kCases.front().number) != kFirstCase) return false;
    for (size_t i = 1; i < kCases.size(); ++i)
        if (static_cast<int32_t>(kCases[i].number) <= static_cast<int32_t>(kCases[i - 1].number))
            return false;
    return true;
}
static_assert(TableIsInOrder(), "kMessageTable lists the cases from 1 up, in increasing order");

// The row index of a case number, or -1 for a number outside the table.
constexpr int RowOf(int32_t number) {
    for (size_t i = 0; i < kCases.size(); ++i)
        if (static_cast<int32_t>(kCases[i].number) == number) return static_cast<int>(i);
    return -1;
}

// The row of a case number, or nullptr for a number outside the table.
constexpr const CaseInfo* FindCase(int32_t number) {
    const int row = RowOf(number);
    return row < 0 ? nullptr : &kCases[static_cast<size_t>(row)];
}

}  // namespace karvoth::protocol
