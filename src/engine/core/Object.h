#pragma once
#include <memory>

namespace karvoth {

// Base of scene objects and components. Holds a lifetime token so that a
// Handle can tell when what it points at has been destroyed.
class Object {
public:
    Object() : life_(std::make_shared<char>(0)) {}
    virtual ~Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::weak_ptr<char> LifeToken() const { return life_; }

private:
    std::shared_ptr<char> life_;
};

// A non-owning reference that reads as null once its target is destroyed,
// for fields that point at objects another part of the game may remove.
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(T* p) : ptr_(p) {
        if (p) life_ = static_cast<const Object*>(p)->LifeToken();
    }
    T* get() const { return life_.expired() ? nullptr : ptr_; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator T*() const { return get(); }
    void reset() { *this = Handle(); }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<char> life_;
};

}  // namespace karvoth
