#pragma once

#include <memory>

namespace folio::com {

// The root of every object that a class factory makes. An object's
// interfaces are C++ base classes; asking for one is a dynamic cast.
class IUnknown {
public:
    virtual ~IUnknown() = default;
};

// A counted reference to an interface of an object: the object lives until
// its last reference is released.
template <class Interface> using ComPtr = std::shared_ptr<Interface>;

// The interface Interface of object, sharing its reference count; empty when
// the object does not implement it.
template <class Interface, class From>
ComPtr<Interface> queryInterface(const ComPtr<From>& object) {
    return std::dynamic_pointer_cast<Interface>(object);
}

} // namespace folio::com
