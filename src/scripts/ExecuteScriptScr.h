#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace karvoth {

// One named operation for ExecuteScriptScr to run.
struct ExecuteStruct {
    std::string _Object = "GeneralObj";  // scene object by name; "Self": the script's own object
    std::string __Script = "GeneralScr";  // type name of the component on it
    std::string ___Method;                // operation; empty: the entry does nothing
    std::string ____Parametr;             // the argument; empty: the script's own object
};

// Runs a list of named operations of chosen components (levels and menus
// use it to wire buttons without code), optionally hooked to the click of
// the button on its object, then optionally removes its object or an
// ancestor `LevelParent` levels up.
class ExecuteScriptScr : public Component {
public:
    ExecuteScriptScr();

    bool AutoAddButtonEvent = true;
    bool isDeleteSelf = false;
    int32_t LevelParent = 0;
    Handle<GameObject> _parent;
    Handle<GameObject> Finded;
    std::vector<ExecuteStruct> exestruct{ExecuteStruct{}};

    void Start() override;
    void ExecuteScript();
};

// One target of an event binding: an object (by name, or the own object)
// and the operation to call on it.
struct ScriptTarget {
    std::string Object;  // empty: the own object
    std::string Script;  // component type name
    std::string Method;
    std::string Parametr;
};

// Carries an event binding of the scene: on activation it looks up each
// target's object and calls the bound operation there, then removes its
// object (or an ancestor) like ExecuteScriptScr.
class ExeScriptScr : public Component {
public:
    ExeScriptScr();

    bool AutoAddButtonEvent = true;
    bool isDeleteSelf = false;
    int32_t LevelParent = 0;
    Handle<GameObject> _parent;
    Handle<GameObject> Finded;
    std::vector<ScriptTarget> Methods;

    void Start() override;
    void ExecuteScript();
};

namespace scripting {
// The type name of a component as the scenes write it ("GeneralScr").
std::string TypeName(const Component& c);
// The component of `obj` with that type name, or null.
Component* FindByTypeName(GameObject& obj, std::string_view typeName);
// Runs `method` on `target` with the string argument, or with `self` when
// the argument is empty. False when the component has no such operation.
bool RunOperation(Component& target, const std::string& method, const std::string& param,
                  GameObject* self);
// Step R: climbs `levelParent` parents from `self` (recording each in
// `parent`) and destroys what it reached when `deleteSelf` is set.
void RemoveAfterRun(GameObject& self, bool deleteSelf, int32_t levelParent,
                    Handle<GameObject>& parent);
}  // namespace scripting

}  // namespace karvoth
