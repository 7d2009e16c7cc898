#pragma once
// The base of the nib-made table cells, and the loader that makes such a cell
// from its nib. Nib lookups by class name go through a small registry of the
// cell classes (C++ has no class-by-name lookup).
#include <functional>
#include <memory>
#include <string>

#include "UIKit/UITableViewCell.h"

class UIXibCell : public UITableViewCell {
public:
    using UITableViewCell::UITableViewCell;

    // The first top-level object of the nib `name` that is a kind of the
    // class named `name`; none when nothing qualifies or no class has that name.
    static std::shared_ptr<UITableViewCell> cellFromNibNamed(const std::string& name);
    template <typename T>
    static std::shared_ptr<T> cellFromNibNamed(const std::string& name) {
        return std::dynamic_pointer_cast<T>(cellFromNibNamed(name));
    }

    // Makes a class known to cellFromNibNamed under its name.
    using KindTest = std::function<bool(const UIResponder&)>;
    static void registerCellClass(const std::string& className, KindTest isKind);
    template <typename T>
    static void registerCellClass(const std::string& className) {
        registerCellClass(className, [](const UIResponder& o) { return dynamic_cast<const T*>(&o) != nullptr; });
    }
};
