/*
 * Drives the interface of a whole engine the way a user would, with pointer, text and key calls on
 * Ui(engine), and checks which object reacts and in what order. UiScene supplies the engine and
 * canvas, and its Px turns canvas positions into the screen points those calls take. UiButtons
 * adds a labelled button and a second image, UiInput a text field that writes its events to a
 * journal. The later tests switch on followInput, so scripted mouse, touch and keyboard input
 * reaches the interface during engine.Step. The last one has the interface asked for from within a
 * running frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/UiTestScene.h"
#include "engine/input/InputSystem.h"

namespace karvoth::testing {
using karvoth::testing::UiScene;

TEST_F(UiScene, RaycastReturnsTopMostFirst) {
    // Boxes are centred on their position: back reaches 200 units each way, front 100 and child
    // 50, so all three cover the middle.
    GameObject* back = ImageBox("back", canvasObj, {0, 0}, {400, 400});
    GameObject* front = ImageBox("front", canvasObj, {0, 0}, {200, 200});
    GameObject* child = ImageBox("child", back, {0, 0}, {100, 100});
    // Siblings later in order draw on top; a child draws over its parent but
    // under the parent's later siblings.
    std::vector<GameObject*> hits = Ui(engine).RaycastAll(Px({0, 0}));
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0], front);
    EXPECT_EQ(hits[1], child);
    EXPECT_EQ(hits[2], back);
    // 150 is outside front's 100 but inside back's 200; the next point, at 300, misses them all.
    EXPECT_EQ(Ui(engine).Raycast(Px({150, 150})), back);
    EXPECT_EQ(Ui(engine).Raycast(Px({300, 0})), nullptr);

    // From here each step takes the top object out in a different way: no raycast target, inactive
    // object, disabled image. The hit falls to the next one below until nothing is left.
    front->GetComponent<Image>()->raycastTarget = false;
    EXPECT_EQ(Ui(engine).Raycast(Px({0, 0})), child);
    child->SetActive(false);
    EXPECT_EQ(Ui(engine).Raycast(Px({0, 0})), back);
    back->GetComponent<Image>()->SetEnabled(false);
    EXPECT_FALSE(Ui(engine).IsPointerOverUi(Px({0, 0})));
}

TEST_F(UiScene, HigherSortingOrderCanvasIsOnTop) {
    GameObject* overlayObj = engine.CreateGameObject("Overlay");
    auto* overlay = overlayObj->AddComponent<Canvas>();
    GameObject* high = ImageBox("high", overlayObj, {0, 0}, {100, 100});
    GameObject* low = ImageBox("low", canvasObj, {0, 0}, {100, 100});
    EXPECT_EQ(Ui(engine).Raycast(Px({0, 0})), high) << "same order: the later canvas is on top";
    // The sorting order outweighs creation order, so the older canvas comes to the front until the
    // overlay is given a higher number.
    canvas->sortingOrder = 5;
    EXPECT_EQ(Ui(engine).Raycast(Px({0, 0})), low);
    overlay->sortingOrder = 6;
    EXPECT_EQ(Ui(engine).Raycast(Px({0, 0})), high);
    overlayObj->SetActive(false);
    EXPECT_EQ(Ui(engine).Raycast(Px({0, 0})), low);
    // An inactive canvas is not listed either, which leaves only the scene's own.
    EXPECT_EQ(Ui(engine).Canvases().size(), 1u);
}

// The label lies within the button and takes hits itself, so a click in the middle lands on the
// label first. The second image stands well clear, at x 550 to 650 against the button's -150 to
// 150.
class UiButtons : public UiScene {
protected:
    GameObject* buttonObj = nullptr;
    Button* button = nullptr;
    GameObject* label = nullptr;
    GameObject* other = nullptr;
    int clicks = 0;

    void SetUp() override {
        // Has to come first: the boxes below need the engine and canvas it prepares.
        UiScene::SetUp();
        buttonObj = ImageBox("Button", canvasObj, {0, 0}, {300, 100});
        button = buttonObj->AddComponent<Button>();
        button->onClick.Subscribe([this] { ++clicks; });
        label = Box("Label", buttonObj, {0, 0}, {200, 60});
        label->AddComponent<Text>()->SetText("Play");
        other = ImageBox("Other", canvasObj, {600, 0}, {100, 100});
    }
};

TEST_F(UiButtons, ClickOnTheLabelReachesTheButton) {
    // The hit object is the label, which has no use for a click, so the event climbs to the
    // nearest parent that does.
    Ui(engine).Click(Px({0, 0}));
    EXPECT_EQ(clicks, 1);
    // x = 140 is past the label's edge at 100 but short of the button's at 150.
    Ui(engine).Click(Px({140, 0}));  // on the button, outside the label
    EXPECT_EQ(clicks, 2);
    Ui(engine).Click(Px({0, 300}));  // on nothing
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiButtons, PressAndReleaseMustLandOnTheSameButton) {
    // The press fixes who will hear the release, and a click follows only if the release lands
    // there too. Both halves are tried: pressed here and released away, then the other way round.
    Ui(engine).PointerDown(Px({0, 0}));
    EXPECT_TRUE(button->isPressed());
    Ui(engine).PointerUp(Px({600, 0}));
    EXPECT_EQ(clicks, 0) << "dragged off before release";
    EXPECT_FALSE(button->isPressed()) << "the release still goes to the pressed button";

    Ui(engine).PointerDown(Px({600, 0}));
    Ui(engine).PointerUp(Px({0, 0}));
    EXPECT_EQ(clicks, 0) << "pressed elsewhere, released on the button";
}

TEST_F(UiButtons, NotInteractableIgnoresClicksAndShowsDisabled) {
    button->SetInteractable(false);
    Ui(engine).Click(Px({0, 0}));
    // Press() acts without a pointer, yet it obeys the same switch, so neither of the two attempts
    // counts.
    button->Press();
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(button->state(), Button::SelectionState::Disabled);
    EXPECT_EQ(buttonObj->GetComponent<Image>()->drawColor(), button->colors.disabledColor);
    button->SetInteractable(true);
    button->Press();
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiButtons, HoverAndPressTintTheButton) {
    Image* img = buttonObj->GetComponent<Image>();
    // A base colour other than white shows that the tint is multiplied in and does not replace it.
    img->color = Color(1, 0, 0, 1);
    EXPECT_EQ(button->state(), Button::SelectionState::Normal);
    Ui(engine).PointerMove(Px({0, 0}));
    EXPECT_TRUE(button->isHovered());
    EXPECT_TRUE(Ui(engine).IsPointerOverGameObject());
    EXPECT_EQ(button->state(), Button::SelectionState::Highlighted);
    Ui(engine).PointerDown(Px({0, 0}));
    EXPECT_EQ(button->state(), Button::SelectionState::Pressed);
    EXPECT_EQ(img->drawColor(), Color(1, 0, 0, 1) * button->colors.pressedColor);
    Ui(engine).PointerUp(Px({0, 0}));
    // Letting go does not end the hover; the pointer has to move away for that.
    Ui(engine).PointerMove(Px({0, 400}));
    EXPECT_FALSE(button->isHovered());
    EXPECT_FALSE(Ui(engine).IsPointerOverGameObject());
    // Back to plain red: the tint was worked out for drawing and never written into the image's
    // own colour.
    EXPECT_EQ(img->drawColor(), Color(1, 0, 0, 1));
}

TEST_F(UiButtons, FingersAreTrackedApart) {
    int otherClicks = 0;
    other->AddComponent<Button>()->onClick.Subscribe([&] { ++otherClicks; });
    // The two touches overlap, and the second is released first. With a single slot for the
    // pressed object, the second press would push out the first and one click would be lost.
    Ui(engine).PointerDown(Px({0, 0}), 0);
    Ui(engine).PointerDown(Px({600, 0}), 1);
    Ui(engine).PointerUp(Px({600, 0}), 1);
    Ui(engine).PointerUp(Px({0, 0}), 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(otherClicks, 1);
}

TEST_F(UiButtons, PointerListenersSitBesideTheButton) {
    // A press-feedback component: down and up listeners on the button itself.
    std::vector<std::string> seen;
    auto* trigger = buttonObj->AddComponent<EventTrigger>();
    trigger->onPointerDown.Subscribe([&](const PointerEventData& e) {
        seen.push_back("down");
        // Two different objects in one event: raycastHit is what lay under the pointer, target is
        // the object that handles it after the climb.
        EXPECT_EQ(e.target, buttonObj);
        EXPECT_EQ(e.raycastHit, label);
    });
    trigger->onPointerUp.Subscribe([&](const PointerEventData&) { seen.push_back("up"); });
    Ui(engine).PointerDown(Px({0, 0}));
    Ui(engine).PointerUp(Px({500, 300}));  // released away: the up still arrives
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "up"}));
    Ui(engine).Click(Px({0, 0}));
    EXPECT_EQ(clicks, 1);

    // A trigger with only down listeners on the label does not take the click.
    int labelDowns = 0;
    // The label now handles the press itself, but it has no click listener. The click must still
    // climb to the button, so each kind of event looks for its own handler.
    label->AddComponent<EventTrigger>()->onPointerDown.Subscribe(
        [&](const PointerEventData&) { ++labelDowns; });
    Ui(engine).Click(Px({0, 0}));
    EXPECT_EQ(labelDowns, 1);
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiButtons, ListenerThatDestroysItsButtonIsSafe) {
    // Added after the counter, so the click is counted and then the button is destroyed while its
    // own click event is still being delivered.
    button->onClick.Subscribe([this] { engine.Destroy(buttonObj); });
    Ui(engine).Click(Px({0, 0}));
    engine.Step(1.0f / 60.0f);
    EXPECT_EQ(Ui(engine).Raycast(Px({0, 0})), nullptr);
    // The object is gone after the step, so this second click finds nothing and the count stays at
    // 1.
    Ui(engine).Click(Px({0, 0}));
    EXPECT_EQ(clicks, 1);
}

TEST(UiEngines, TwoEnginesKeepTheirInterfacesApart) {
    Engine a{EngineConfig{.name = "a", .inMemorySettings = true}};
    Engine b{EngineConfig{.name = "b", .inMemorySettings = true}};
    GameObject* ca = a.CreateGameObject("Canvas");
    ca->AddComponent<Canvas>();
    GameObject* img = a.CreateGameObject("img", &ca->transform());
    img->AddComponent<Image>();
    // Fills the whole canvas, so the raw screen point (10, 10) hits it with no conversion through
    // Px.
    img->GetComponent<RectTransform>()->StretchToParent();
    EXPECT_NE(&Ui(a), &Ui(b));
    EXPECT_EQ(Ui(a).Raycast({10, 10}), img);
    // The second engine has no canvas, so a hit here could only have leaked over from the first.
    EXPECT_EQ(Ui(b).Raycast({10, 10}), nullptr);
}

class UiInput : public UiScene {
protected:
    GameObject* fieldObj = nullptr;
    InputField* field = nullptr;
    Text* shown = nullptr;
    GameObject* placeholder = nullptr;
    std::vector<std::string> journal;

    void SetUp() override {
        UiScene::SetUp();
        fieldObj = ImageBox("ChatInput", canvasObj, {0, -300}, {800, 80});
        field = fieldObj->AddComponent<InputField>();
        GameObject* textObj = Box("Text", fieldObj, {0, 0}, {780, 70});
        shown = textObj->AddComponent<Text>();
        // The typed text lets the pointer through to the field. The placeholder still takes hits
        // and relies on the click climbing to its parent.
        shown->raycastTarget = false;
        placeholder = Box("Placeholder", fieldObj, {0, 0}, {780, 70});
        placeholder->AddComponent<Text>()->SetText("Type here");
        field->textComponent = shown;
        field->placeholder = placeholder;
        // Each entry is the event's name followed by the text it carried, so one comparison covers
        // order, number and content.
        field->onValueChanged.Subscribe(
            [this](const std::string& t) { journal.push_back("changed " + t); });
        field->onSubmit.Subscribe(
            [this](const std::string& t) { journal.push_back("submit " + t); });
        field->onEndEdit.Subscribe([this](const std::string& t) { journal.push_back("end " + t); });
        // Gives the tests something to press outside the field, which covers y -340 to -260.
        ImageBox("Elsewhere", canvasObj, {0, 300}, {100, 100});
        engine.Step(1.0f / 60.0f);
    }
    // The journal goes before the engine; stop recording first.
    void TearDown() override {
        field->onValueChanged.Clear();
        field->onSubmit.Clear();
        field->onEndEdit.Clear();
    }
};

TEST_F(UiInput, ClickFocusesAndTypingFillsTheField) {
    Ui(engine).TextInput("ignored");
    EXPECT_EQ(field->text(), "") << "no focus, no typing";
    // The placeholder is on show at this point and covers the middle of the field, so the focus
    // has to come by way of the parent.
    Ui(engine).Click(Px({0, -300}));
    ASSERT_TRUE(field->isFocused());
    EXPECT_TRUE(Ui(engine).wantsTextInput());
    Ui(engine).TextInput("hi");
    Ui(engine).TextInput(" <b>you</b>");
    EXPECT_EQ(field->text(), "hi <b>you</b>");
    EXPECT_EQ(shown->text(), "hi <b>you</b>");
    EXPECT_FALSE(shown->richText) << "typed tags are shown as typed";
    EXPECT_FALSE(placeholder->activeSelf());
    // The event carries the whole text, not just the piece added last.
    EXPECT_EQ(journal.back(), "changed hi <b>you</b>");
}

TEST_F(UiInput, EnterSubmitsThenEndsTheEdit) {
    field->ActivateInputField();
    Ui(engine).TextInput("hello");
    // Drops the entry from typing, so that only what Enter causes is compared.
    journal.clear();
    Ui(engine).KeyDown(UiKey::Enter);
    EXPECT_EQ(journal, (std::vector<std::string>{"submit hello", "end hello"}));
    EXPECT_FALSE(field->isFocused());
    EXPECT_EQ(Ui(engine).focused(), nullptr);
}

TEST_F(UiInput, SubmitListenerThatHidesTheFieldEndsTheEditOnce) {
    // Hiding the field ends the edit by itself, in the middle of handling Enter. When Enter's own
    // handling goes on to end the edit, it must find that already done, or "end bye" would appear
    // twice.
    field->onSubmit.Subscribe([this](const std::string&) { fieldObj->SetActive(false); });
    field->ActivateInputField();
    Ui(engine).TextInput("bye");
    journal.clear();
    Ui(engine).KeyDown(UiKey::Enter);
    EXPECT_EQ(journal, (std::vector<std::string>{"submit bye", "end bye"}));
}

TEST_F(UiInput, PressElsewhereOrEscapeEndsWithoutSubmit) {
    field->ActivateInputField();
    Ui(engine).TextInput("abc");
    journal.clear();
    Ui(engine).Click(Px({0, 300}));
    EXPECT_EQ(journal, (std::vector<std::string>{"end abc"}));
    EXPECT_FALSE(field->isFocused());

    // Focusing again keeps the text, which is why the next end event still carries "abc".
    field->ActivateInputField();
    journal.clear();
    Ui(engine).KeyDown(UiKey::Escape);
    EXPECT_EQ(journal, (std::vector<std::string>{"end abc"}));
    EXPECT_EQ(field->text(), "abc") << "nothing typed is lost";

    field->ActivateInputField();
    journal.clear();
    Ui(engine).Click(Px({0, -300}));  // on the field itself: keeps the focus
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(field->isFocused());
}

TEST_F(UiInput, CaretEditingCountsCharactersNotBytes) {
    field->characterLimit = 4;
    field->ActivateInputField();
    // The limit of 4 cuts after the second l. That is 4 characters but 5 bytes; counting bytes
    // would have lost the last letter.
    Ui(engine).TextInput("h\xC3\xA9llo");  // "héllo": 5 characters, 6 bytes
    EXPECT_EQ(field->text(), "h\xC3\xA9ll");
    EXPECT_EQ(field->caretPosition(), 4);
    Ui(engine).TextInput("x");
    EXPECT_EQ(field->text(), "h\xC3\xA9ll") << "full";
    // Two steps left take the caret from 4 to 2, right behind the é, so Backspace removes that and
    // leaves the caret at 1.
    Ui(engine).KeyDown(UiKey::Left);
    Ui(engine).KeyDown(UiKey::Left);
    Ui(engine).KeyDown(UiKey::Backspace);  // removes the two-byte é whole
    EXPECT_EQ(field->text(), "hll");
    EXPECT_EQ(field->caretPosition(), 1);
    // Delete removes the character after the caret, the first l, and "hl" remains.
    Ui(engine).KeyDown(UiKey::Delete);
    EXPECT_EQ(field->text(), "hl");
    Ui(engine).KeyDown(UiKey::Home);
    // Two places are free. Filtering first turns the input into "abc", of which "ab" fits; cutting
    // first would keep the a and the line break, and end up as "ahl".
    Ui(engine).TextInput("a\nb\tc");  // control characters are dropped
    EXPECT_EQ(field->text(), "abhl") << "control characters dropped, then cut at the limit";
}

TEST_F(UiInput, DisablingTheFocusedFieldEndsTheEdit) {
    field->ActivateInputField();
    journal.clear();
    fieldObj->SetActive(false);
    // Nothing was typed, so the end event comes with an empty text.
    EXPECT_EQ(journal, (std::vector<std::string>{"end "}));
    EXPECT_EQ(Ui(engine).focused(), nullptr);
    fieldObj->SetActive(true);
    field->SetInteractable(false);
    // A field that is not interactable refuses the focus even when it is asked for in code.
    field->ActivateInputField();
    EXPECT_FALSE(field->isFocused());
}

TEST_F(UiInput, SetTextRespectsTheLimitAndTogglesThePlaceholder) {
    field->characterLimit = 3;
    // Setting the text needs no focus. The event reports the text after the cut, as the journal
    // check below shows.
    field->SetText("abcdef");
    EXPECT_EQ(field->text(), "abc");
    EXPECT_FALSE(placeholder->activeSelf());
    field->SetText("");
    EXPECT_TRUE(placeholder->activeSelf());
    EXPECT_EQ(journal, (std::vector<std::string>{"changed abc", "changed "}));
}

// Following the engine's input system: scripted mouse, fingers and keyboard
// reach the interface with no extra wiring.
TEST_F(UiButtons, MouseAndTouchesFromTheInputSystemClick) {
    ScriptedInput& script = Input(engine).script();
    // Stays there until moved, so the mouse presses below all land on the button.
    script.SetMousePosition(Px({0, 0}));
    script.PressMouse(MouseButton::Left);
    script.ReleaseMouse(MouseButton::Left);
    engine.Step(1.0f / 60.0f);
    EXPECT_EQ(clicks, 0) << "off by default: a window back end pushes its own events";

    Ui(engine).followInput = true;
    // Press and release go into separate frames here, so the pressed state in between can be seen.
    script.PressMouse(MouseButton::Left);
    engine.Step(1.0f / 60.0f);
    EXPECT_TRUE(button->isPressed());
    script.ReleaseMouse(MouseButton::Left);
    engine.Step(1.0f / 60.0f);
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(button->isHovered());

    // Both edges fall into one step. Looking only at whether the button is down at the end of the
    // frame would miss the tap.
    script.PressMouse(MouseButton::Left);  // a tap within one frame
    script.ReleaseMouse(MouseButton::Left);
    engine.Step(1.0f / 60.0f);
    EXPECT_EQ(clicks, 2);

    engine.platform().cursorLocked = true;  // looking around: the pointer is not the interface's
    script.PressMouse(MouseButton::Left);
    script.ReleaseMouse(MouseButton::Left);
    engine.Step(1.0f / 60.0f);
    EXPECT_EQ(clicks, 2);
    engine.platform().cursorLocked = false;

    script.ConnectTouchscreen();
    // The number names the finger; the release has to use the same one to complete the click.
    script.TouchDown(7, Px({0, 0}));
    engine.Step(1.0f / 60.0f);
    EXPECT_TRUE(button->isPressed());
    script.TouchUp(7, Px({0, 0}));
    engine.Step(1.0f / 60.0f);
    EXPECT_EQ(clicks, 3);

    script.TouchDown(8, Px({0, 0}));
    engine.Step(1.0f / 60.0f);
    // Away from the button and also from the other image, whose top edge is at y = 50.
    script.TouchMove(8, Px({600, 300}));
    engine.Step(1.0f / 60.0f);
    script.TouchUp(8, Px({600, 300}));
    engine.Step(1.0f / 60.0f);
    EXPECT_EQ(clicks, 3) << "dragged off the button";

    // Turning it off again cuts the link at once: the same tap no longer counts.
    Ui(engine).followInput = false;
    script.PressMouse(MouseButton::Left);
    script.ReleaseMouse(MouseButton::Left);
    engine.Step(1.0f / 60.0f);
    EXPECT_EQ(clicks, 3);
}

TEST_F(UiInput, KeyboardFromTheInputSystemEditsTheFocusedField) {
    Ui(engine).followInput = true;
    ScriptedInput& script = Input(engine).script();
    // Used up in the step before the field gets the focus, so it must not turn up in the text
    // later.
    script.TypeText("lost");  // nothing focused yet
    engine.Step(1.0f / 60.0f);
    field->ActivateInputField();
    // Text and key arrive in the same frame and must be applied in that order: "abc", then one
    // character less. The other way round Backspace would find an empty field and "abc" would
    // stay.
    script.TypeText("abc");
    script.TapKey(Key::Backspace);
    engine.Step(1.0f / 60.0f);
    EXPECT_EQ(field->text(), "ab");
    journal.clear();
    script.TapKey(Key::Enter);
    engine.Step(1.0f / 60.0f);
    EXPECT_EQ(journal, (std::vector<std::string>{"submit ab", "end ab"}));
}

namespace {
// Like a window back end: asks for the interface from inside its frame hook.
struct LateAsker : EngineSystem {
    explicit LateAsker(Engine& e) : engine(e) {}
    // The first call to Ui creates the UiSystem and adds it to the engine's systems while the
    // engine is going through that very list.
    void PreUpdate(float) override { Ui(engine).PointerMove({1, 1}); }
    Engine& engine;
};
struct Idle : EngineSystem {};
}  // namespace

TEST(UiEngines, ABackEndMayCreateTheInterfaceMidFrame) {
    Engine e{EngineConfig{.name = "late", .inMemorySettings = true}};
    // Ui is not called before the frames run, so the interface is first made inside PreUpdate and
    // not here.
    e.AddSystem(std::make_unique<LateAsker>(e));
    e.AddSystem(std::make_unique<Idle>());  // the list is full: the next add moves it
    // The first frame adds the system; the further ones run with the longer list.
    e.RunFrames(3);
    EXPECT_NE(e.GetSystem<UiSystem>(), nullptr);
}

}  // namespace karvoth::testing
