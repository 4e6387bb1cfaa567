/*
 * Edits a UTF-8 string at a caret counted in characters, using CharOffsets to turn caret positions
 * into byte positions. An edit updates the text and caret first, then the display, and raises its
 * event last, so listeners see a consistent field. Focus is requested from UiSystem and given up
 * in EndEdit, the shared exit for Enter, Escape, disabling and loss of interactability.
 */
#include "engine/ui/InputField.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

namespace karvoth {

namespace {

// Length of the UTF-8 sequence starting with byte c; 1 for a stray byte, so
// malformed text still moves the caret one byte at a time.
size_t SequenceLength(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
}

// Byte offsets of every character start, plus the end.
std::vector<size_t> CharOffsets(std::string_view s) {
    // The bytes 61 C3 A9 ("aé") give 0, 1, 3: two characters and the end. An empty string gives
    // just 0, so the list is never empty and its size minus one is the character count.
    std::vector<size_t> out;
    size_t i = 0;
    while (i < s.size()) {
        out.push_back(i);
        size_t n = SequenceLength(static_cast<unsigned char>(s[i]));
        // A sequence counts as one character only if it fits in the string and its following bytes
        // all have the form 10xxxxxx; otherwise the lead byte stands alone.
        bool ok = i + n <= s.size();
        for (size_t k = 1; ok && k < n; ++k)
            ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        i += ok ? n : 1;
    }
    out.push_back(s.size());
    return out;
}

int CountChars(std::string_view s) {
    return static_cast<int>(CharOffsets(s).size()) - 1;
}

// Drops control characters: a one-line field takes no breaks or tabs.
std::string Printable(std::string_view s) {
    std::string out;
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) continue;
        out.push_back(c);
    }
    return out;
}

// The first `chars` characters of s.
std::string_view TakeChars(std::string_view s, int chars) {
    std::vector<size_t> offs = CharOffsets(s);
    // A negative count, or one that reaches the full length, returns s whole. The result is a
    // view, so it must not outlive the bytes behind s.
    if (chars < 0 || static_cast<size_t>(chars) + 1 >= offs.size()) return s;
    return s.substr(0, offs[static_cast<size_t>(chars)]);
}

}  // namespace

int InputField::characterCount() const {
    return CountChars(text_);
}

void InputField::SetText(std::string_view t) {
    // The copy is made before text_ is touched, so t may be a view of text_ itself.
    std::string next(characterLimit > 0 ? TakeChars(t, characterLimit) : t);
    bool changed = next != text_;
    text_ = std::move(next);
    caret_ = std::clamp(caret_, 0, characterCount());
    // While the user is editing, the caret jumps to the end of the new text; otherwise it is only
    // clamped into range.
    if (focused_) caret_ = characterCount();
    RefreshDisplay();
    if (changed) onValueChanged(text_);
}

void InputField::SetCaretPosition(int pos) {
    caret_ = std::clamp(pos, 0, characterCount());
}

void InputField::SetInteractable(bool on) {
    interactable_ = on;
    if (!on) EndEdit();
}

void InputField::ActivateInputField() {
    if (!interactable_ || !isActiveAndEnabled()) return;
    Ui(engine()).SetFocus(this);
}

void InputField::DeactivateInputField() {
    EndEdit();
}

void InputField::EndEdit() {
    if (!focused_) return;
    // Cleared before anything else, so a listener that calls back into EndEdit returns at once and
    // onEndEdit is raised once per edit.
    focused_ = false;
    // The system's focus is released only if it still points here; a field that has already taken
    // it over keeps it.
    if (auto* ui = engine().GetSystem<UiSystem>(); ui && ui->focused_.get() == this)
        ui->focused_.reset();
    RefreshDisplay();
    std::string copy = text_;  // a listener may change the text
    onEndEdit(copy);
}

void InputField::InsertText(std::string_view utf8) {
    if (!focused_ || !interactable_) return;
    std::string add = Printable(utf8);
    if (characterLimit > 0) {
        // With a limit of 5 and 3 characters present, inserting "abc" adds only "ab". A text
        // already at or over the limit takes nothing.
        int room = characterLimit - characterCount();
        if (room <= 0) return;
        add = std::string(TakeChars(add, room));
    }
    if (add.empty()) return;
    std::vector<size_t> offs = CharOffsets(text_);
    size_t at = offs[static_cast<size_t>(std::clamp(caret_, 0, characterCount()))];
    text_.insert(at, add);
    caret_ += CountChars(add);
    RefreshDisplay();
    onValueChanged(text_);
}

void InputField::KeyDown(UiKey key) {
    if (!focused_) return;
    std::vector<size_t> offs = CharOffsets(text_);
    int n = static_cast<int>(offs.size()) - 1;
    caret_ = std::clamp(caret_, 0, n);
    switch (key) {
        case UiKey::Backspace:
            if (caret_ > 0 && interactable_) {
                // The offsets on both sides of the caret bound a whole character: with the caret
                // at 2 in "aé", bytes 1 and 2 are erased together.
                size_t a = offs[static_cast<size_t>(caret_ - 1)],
                       b = offs[static_cast<size_t>(caret_)];
                text_.erase(a, b - a);
                --caret_;
                RefreshDisplay();
                onValueChanged(text_);
            }
            break;
        case UiKey::Delete:
            if (caret_ < n && interactable_) {
                size_t a = offs[static_cast<size_t>(caret_)],
                       b = offs[static_cast<size_t>(caret_ + 1)];
                text_.erase(a, b - a);
                RefreshDisplay();
                onValueChanged(text_);
            }
            break;
        case UiKey::Left:
            caret_ = std::max(0, caret_ - 1);
            break;
        case UiKey::Right:
            caret_ = std::min(n, caret_ + 1);
            break;
        case UiKey::Home:
            caret_ = 0;
            break;
        case UiKey::End:
            caret_ = n;
            break;
        case UiKey::Enter: {
            // Listeners get a copy, because one of them may change text_ while the string is still
            // being passed around.
            std::string copy = text_;
            onSubmit(copy);
            EndEdit();  // no-op when a listener already closed the field
            break;
        }
        case UiKey::Escape:
            EndEdit();
            break;
    }
}

void InputField::OnPointerDown(const PointerEventData&) {
    if (!interactable_) return;
    ActivateInputField();
}

void InputField::Start() {
    RefreshDisplay();
}

void InputField::OnDisable() {
    EndEdit();
}

void InputField::RefreshDisplay() {
    if (textComponent) {
        // Typed text is shown as typed: no tags are interpreted.
        textComponent->richText = false;
        textComponent->SetText(text_);
    }
    if (placeholder) placeholder->SetActive(text_.empty());
}

}  // namespace karvoth
