#pragma once

namespace foundation {

// The root of reference types that can travel inside a Value (images, views,
// view controllers). Held by std::shared_ptr; identity is the pointer.
class Object {
public:
    virtual ~Object() = default;

protected:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
};

}  // namespace foundation
