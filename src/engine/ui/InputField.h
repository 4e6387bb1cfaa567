#pragma once
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/ui/UiEventHandler.h"

namespace karvoth {

class Text;
class GameObject;

// A one-line text input. Text is UTF-8; the caret and the character limit
// count characters (code points), not bytes. A click on the field gives it
// the keyboard focus; Enter submits (onSubmit, then onEndEdit) and drops the
// focus; Escape, a press elsewhere, deactivation or disabling end the edit
// (onEndEdit) and keep the text. Typed control characters (line breaks,
// tabs) are ignored.
class InputField : public Component, public UiEventHandler {
public:
    int characterLimit = 0;  // 0: no limit
    // Shows the field's text; its own text is written by the field.
    Handle<Text> textComponent;
    // Shown while the text is empty, hidden otherwise.
    Handle<GameObject> placeholder;

    Event<const std::string&> onValueChanged;
    Event<const std::string&> onSubmit;
    Event<const std::string&> onEndEdit;

    const std::string& text() const { return text_; }
    // Replaces the text (cut to the character limit); onValueChanged when it changed.
    void SetText(std::string_view t);
    bool isFocused() const { return focused_; }
    bool interactable() const { return interactable_; }
    void SetInteractable(bool on);
    // Caret position in characters, 0..length.
    int caretPosition() const { return caret_; }
    void SetCaretPosition(int pos);
    int characterCount() const;

    // Takes the keyboard focus (the previous field loses it).
    void ActivateInputField();
    // Drops the focus; onEndEdit when it had it.
    void DeactivateInputField();

    // Typed text at the caret, as the window delivers it.
    void InsertText(std::string_view utf8);
    void KeyDown(UiKey key);

    bool HandlesUiEvent(UiEventKind kind) const override {
        return kind == UiEventKind::PointerDown || kind == UiEventKind::PointerClick;
    }
    void OnPointerDown(const PointerEventData&) override;

    void Start() override;
    void OnDisable() override;

private:
    friend class UiSystem;
    void RefreshDisplay();
    void EndEdit();
    std::string text_;
    int caret_ = 0;
    bool focused_ = false;
    bool interactable_ = true;
};

}  // namespace karvoth
