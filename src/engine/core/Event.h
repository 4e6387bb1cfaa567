#pragma once
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/Object.h"

namespace karvoth {

// A list of listeners called in subscription order. A listener may name an
// owner object; it is dropped silently once that owner is destroyed, so a
// removed component is never called back.
template <class... Args>
class Event {
public:
    using Listener = std::function<void(Args...)>;

    int Subscribe(Listener fn) { return Add(std::weak_ptr<char>(), false, std::move(fn)); }
    int Subscribe(const Object* owner, Listener fn) {
        return Add(owner ? owner->LifeToken() : std::weak_ptr<char>(), owner != nullptr,
                   std::move(fn));
    }
    void Unsubscribe(int id) {
        for (auto& e : entries_)
            if (e.id == id) e.removed = true;
    }
    void Clear() { entries_.clear(); }
    size_t size() const {
        size_t n = 0;
        for (const auto& e : entries_)
            if (!e.removed && !(e.owned && e.owner.expired())) ++n;
        return n;
    }

    // Listeners added while raising are first called on the next raise.
    void operator()(Args... args) {
        size_t n = entries_.size();
        for (size_t i = 0; i < n; ++i) {
            Entry& e = entries_[i];
            if (e.removed || (e.owned && e.owner.expired())) continue;
            Listener fn = e.fn;  // the listener may unsubscribe itself
            fn(args...);
        }
        std::erase_if(entries_, [](const Entry& e) { return e.removed || (e.owned && e.owner.expired()); });
    }

private:
    struct Entry {
        int id;
        std::weak_ptr<char> owner;
        bool owned;
        bool removed;
        Listener fn;
    };
    int Add(std::weak_ptr<char> owner, bool owned, Listener fn) {
        int id = ++nextId_;
        entries_.push_back(Entry{id, std::move(owner), owned, false, std::move(fn)});
        return id;
    }
    std::vector<Entry> entries_;
    int nextId_ = 0;
};

}  // namespace karvoth
