#pragma once
// UIView(Nib): a view from the nib named after its class (or a given nib):
// the first top-level object of the nib that is a kind of the class.
#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <typeinfo>

#include "UIKit/UINib.h"
#include "UIKit/UIView.h"

class NSBundle;

namespace detail {
// The class's own name, as the nib of a class is named.
template <typename T>
std::string classNameOf() {
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
    std::string out = status == 0 && name ? name : typeid(T).name();
    std::free(name);
    return out;
}
}  // namespace detail

// +viewFromNib:bundle: (nil nib name: the class's name; nibs live in the one
// registry, so the bundle is not consulted).
template <typename T>
std::shared_ptr<T> viewFromNib(const std::optional<std::string>& nibName, const NSBundle* /*bundle*/ = nullptr) {
    std::string name = nibName ? *nibName : detail::classNameOf<T>();
    for (auto& object : UINib::loadNibNamed(name, nullptr))
        if (auto view = std::dynamic_pointer_cast<T>(object)) return view;
    return nullptr;
}

// +viewFromNib
template <typename T>
std::shared_ptr<T> viewFromNib() {
    return viewFromNib<T>(std::nullopt, nullptr);
}
