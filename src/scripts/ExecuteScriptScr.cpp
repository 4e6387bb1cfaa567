/*
 * Runs operations that scene data names as text: an entry gives an object, a component type, a
 * method and an argument, all looked up when it runs. Two components share the lookup, dispatch
 * and removal helpers in the scripting namespace, and either can hook its run to a button's click
 * in Start. They differ on failure: ExecuteScriptScr stops at the first entry it cannot run and
 * removes nothing, while ExeScriptScr carries on and still reaches the removal step.
 */
#include "scripts/ExecuteScriptScr.h"

#include <cxxabi.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <typeinfo>

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/core/Text.h"
#include "engine/ui/Ui.h"
#include "ui/CanvasScr.h"
#include "ui/QualityScr.h"

namespace karvoth {

namespace scripting {

std::string TypeName(const Component& c) {
    const char* raw = typeid(c).name();
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, so it has to be released with free, not delete.
    // If it fails, the raw mangled name is used instead.
    std::unique_ptr<char, void (*)(void*)> d(abi::__cxa_demangle(raw, nullptr, nullptr, &status),
                                             std::free);
    std::string name = status == 0 && d ? d.get() : raw;
    // "karvoth::GeneralScr" -> "GeneralScr"
    if (auto p = name.rfind("::"); p != std::string::npos) name = name.substr(p + 2);
    return name;
}

// The match is on the exact class, so a base class's name does not find a derived component. With
// several of one type, the first in component order wins.
Component* FindByTypeName(GameObject& obj, std::string_view typeName) {
    for (const auto& c : obj.components())
        if (!c->isPendingDestroy() && TypeName(*c) == typeName) return c.get();
    return nullptr;
}

namespace {

// Operations that take the entry's argument: a string, or (when the entry
// gives none) the calling object.
struct ArgOperation {
    // Views, not copies: the text must outlive the static table, as string literals do.
    std::string_view type, method;
    std::function<void(Component&, const std::string&, GameObject*)> run;
};

// An unchecked cast, valid only because RunOperation compares the component's type name with the
// entry's before calling run.
template <class T>
T& As(Component& c) {
    return static_cast<T&>(c);
}

// Bad text does not stop the operation: it is logged and the call goes ahead with v, which is 0
// unless ParseWhole wrote to it.
int ToInt(const std::string& s, Engine& e) {
    int v = 0;
    if (!ParseWhole(s, v)) e.log().Warning("script argument '" + s + "' is not a whole number");
    return v;
}

// Built on the first call and then kept. In a new entry the type text must be the class name
// without its namespace, as TypeName returns it, and the lambda must cast to that same class.
const std::vector<ArgOperation>& ArgOperations() {
    static const std::vector<ArgOperation> ops = {
        {"GeneralScr", "LoadMenu",
         [](Component& c, const std::string& a, GameObject*) { As<GeneralScr>(c).LoadMenu(a); }},
        {"GeneralScr", "PlaySound",
         [](Component& c, const std::string& a, GameObject*) { As<GeneralScr>(c).PlaySound(a); }},
        {"GeneralScr", "SelectLevel",
         [](Component& c, const std::string& a, GameObject*) {
             As<GeneralScr>(c).SelectLevel(ToInt(a, c.engine()));
         }},
        {"GeneralScr", "GoToScene",
         [](Component& c, const std::string& a, GameObject*) { As<GeneralScr>(c).GoToScene(a, 0); }},
        {"QualityScr", "SetQuality",
         [](Component& c, const std::string& a, GameObject*) { As<QualityScr>(c).SetQuality(a); }},
        {"CanvasScr", "ChatText",
         [](Component& c, const std::string& a, GameObject*) { As<CanvasScr>(c).ChatText(a); }},
        {"CanvasScr", "ShowScreemer",
         [](Component& c, const std::string& a, GameObject*) {
             As<CanvasScr>(c).ShowScreemer(ToInt(a, c.engine()));
         }},
    };
    return ops;
}

}  // namespace

// The table is tried first, so an entry there hides a named method of the same name. True then
// means only that the operation was called, not that it achieved anything.
bool RunOperation(Component& target, const std::string& method, const std::string& param,
                  GameObject* self) {
    const std::string type = TypeName(target);
    for (const ArgOperation& op : ArgOperations())
        if (op.type == type && op.method == method) {
            op.run(target, param, self);
            return true;
        }
    // Operations without an argument are the component's named ones; the
    // argument (or the calling object) is then not needed.
    return target.CallMethod(method);
}

// Destroys the object levelParent steps up: 0 is the object itself, 2 its grandparent, and 5 with
// only two ancestors the topmost one. `parent` ends up at the object chosen, or at self when
// nothing is to be deleted.
void RemoveAfterRun(GameObject& self, bool deleteSelf, int32_t levelParent,
                    Handle<GameObject>& parent) {
    parent = &self;
    if (!deleteSelf) return;
    GameObject* at = &self;
    for (int32_t i = 0; i < levelParent; ++i) {
        Transform* up = at->transform().parent();
        if (!up) break;  // not that many ancestors: the top one goes
        at = &up->gameObject();
        parent = at;
    }
    self.engine().Destroy(at);
}

}  // namespace scripting

ExecuteScriptScr::ExecuteScriptScr() {
    Bind("ExecuteScript", [this] { ExecuteScript(); });
}

// The button is looked for among this object's own components; without one, a warning is logged
// and the script can still be run by other means.
void ExecuteScriptScr::Start() {
    if (!AutoAddButtonEvent) return;
    if (auto* b = GetComponent<Button>())
        b->onClick.Subscribe(this, [this] { ExecuteScript(); });
    else
        engine().log().Warning("ExecuteScriptScr on " + name() + ": no button to hook");
}

// Entries run in order, and a failure does not undo the ones before it.
void ExecuteScriptScr::ExecuteScript() {
    for (const ExecuteStruct& en : exestruct) {
        GameObject* target = en._Object == "Self" ? &gameObject() : engine().Find(en._Object);
        Finded = target;
        // An entry without a method only records the object found in Finded; it is no error even
        // when the object is missing.
        if (en.___Method.empty()) continue;
        Component* comp = target ? scripting::FindByTypeName(*target, en.__Script) : nullptr;
        bool ran = false;
        if (comp) {
            ran = scripting::RunOperation(*comp, en.___Method, en.____Parametr, &gameObject());
        } else if (target && en.__Script == "GameObject" && en.___Method == "SetActive") {
            // Only these two exact spellings activate the object; other text, "True" and an empty
            // argument included, deactivates it.
            target->SetActive(en.____Parametr == "1" || en.____Parametr == "true");
            ran = true;
        }
        if (!ran) {
            // A fault of the scene's data: stop here, nothing later runs or is removed.
            engine().log().Error("ExecuteScriptScr on " + name() + ": no " + en.__Script + "." +
                                 en.___Method + " on '" + en._Object + "'");
            return;
        }
    }
    scripting::RemoveAfterRun(gameObject(), isDeleteSelf, LevelParent, _parent);
}

ExeScriptScr::ExeScriptScr() {
    Bind("ExecuteScript", [this] { ExecuteScript(); });
}

void ExeScriptScr::Start() {
    if (!AutoAddButtonEvent) return;
    if (auto* b = GetComponent<Button>())
        b->onClick.Subscribe(this, [this] { ExecuteScript(); });
    else
        engine().log().Warning("ExeScriptScr on " + name() + ": no button to hook");
}

// The binding's operations are run on the objects found; a target that is
// missing is logged and skipped, like an event whose listener is gone.
void ExeScriptScr::ExecuteScript() {
    for (const ScriptTarget& t : Methods) {
        // Here an empty name means the calling object; "Self" has no special meaning, unlike in
        // ExecuteScriptScr.
        GameObject* obj = t.Object.empty() ? &gameObject() : engine().Find(t.Object);
        Finded = obj;
        // An object that is not found is passed over without a log line; the warning below covers
        // a missing component or operation.
        if (!obj || t.Method.empty()) continue;
        Component* comp = scripting::FindByTypeName(*obj, t.Script);
        if (!comp || !scripting::RunOperation(*comp, t.Method, t.Parametr, &gameObject()))
            engine().log().Warning("ExeScriptScr on " + name() + ": no " + t.Script + "." +
                                   t.Method + " on '" + obj->name() + "'");
    }
    // Reached even after entries that failed, so isDeleteSelf takes effect regardless.
    scripting::RemoveAfterRun(gameObject(), isDeleteSelf, LevelParent, _parent);
}

}  // namespace karvoth
