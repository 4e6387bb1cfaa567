#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace karvoth {

class Engine;
class GameObject;

// An object template: a named builder that constructs an object tree with its
// component values and returns its root. References between objects of one
// tree are set by the builder itself.
struct Template {
    std::string name;
    std::function<GameObject*(Engine&)> build;
    explicit operator bool() const { return static_cast<bool>(build); }
};

// The templates known to one engine, by name.
class TemplateLibrary {
public:
    void Register(std::string name, std::function<GameObject*(Engine&)> build) {
        templates_[name] = Template{name, std::move(build)};
    }
    const Template* Find(std::string_view name) const {
        auto it = templates_.find(std::string(name));
        return it == templates_.end() ? nullptr : &it->second;
    }
    // The template by name; an empty template when unknown.
    Template Get(std::string_view name) const {
        const Template* t = Find(name);
        return t ? *t : Template{std::string(name), {}};
    }

private:
    std::map<std::string, Template> templates_;
};

}  // namespace karvoth
