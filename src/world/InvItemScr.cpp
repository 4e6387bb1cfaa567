/*
 * Turns an item's kind and number into a short text and writes it once, in Start, so later changes
 * to the fields do not reach the label.
 */
#include "world/InvItemScr.h"

#include <cstdio>

#include "engine/core/GameObject.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/Text.h"
#include "world/ItemsScr.h"

namespace karvoth {

std::string InvItemScr::NumToLet(int num) {
    if (num >= 1 && num <= 26) return std::string(1, static_cast<char>('A' + num - 1));
    return "AAA";
}

std::string InvItemScr::LabelFor(int32_t ItemIdx, int32_t ItemKey) {
    if (ItemIdx == ItemType::KeyCard) return NumToLet(ItemKey);
    // Two digits are a minimum: 7 gives "07" and 123 stays "123". The buffer has room for any
    // 32-bit value.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", ItemKey);
    return buf;
}

void InvItemScr::Start() {
    if (ItemIdx != ItemType::KeyCard && ItemIdx != ItemType::SafeKey) return;
    Transform& t = transform();
    if (t.childCount() == 0) return;
    GameObject& label = t.GetChild(0)->gameObject();
    const std::string text = LabelFor(ItemIdx, ItemKey);
    if (auto* ui = label.GetComponent<Text>()) ui->SetText(text);
    if (auto* world = label.GetComponent<TextMesh>()) world->text = text;
}

}  // namespace karvoth
