/*
 * Keeps a registry from class names to kind tests, guarded by a mutex, and uses it to pick a table
 * cell out of the nib of the same name. cellFromNibNamed first registers the kit's own cells once.
 * It copies the test out under the lock and loads the nib after releasing it, so builders that
 * register classes cannot deadlock on it.
 */
#include "Views/UIXibCell.h"

#include <map>
#include <mutex>

#include "Foundation/Dispatch.h"
#include "UIKit/UINib.h"
#include "Views/CheckBoxTableViewCell.h"
#include "Views/UIFilterCell_iPhone.h"

namespace {
std::mutex gUIXibCellMutex;
std::map<std::string, UIXibCell::KindTest>& classes() {
    static std::map<std::string, UIXibCell::KindTest> table;
    return table;
}

// Registered again on first use after a reset, with the nibs.
const GlobalStateReset kCellClassesReset(ResetStage::State, [] {
    std::lock_guard lock(gUIXibCellMutex);
    classes().clear();
});

void registerKitCells() {
    static dispatch_once_t once;
    dispatch_once(&once, [] {
        UIXibCell::registerCellClass<UIXibCell>("UIXibCell");
        UIFilterCell_iPhone::registerNib();
        CheckBoxTableViewCell::registerNib();
    });
}
}  // namespace

void UIXibCell::registerCellClass(const std::string& className, KindTest isKind) {
    std::lock_guard lock(gUIXibCellMutex);
    // Registering a name again replaces its earlier test.
    classes()[className] = std::move(isKind);
}

std::shared_ptr<UITableViewCell> UIXibCell::cellFromNibNamed(const std::string& name) {
    registerKitCells();
    KindTest isKind;
    {
        std::lock_guard lock(gUIXibCellMutex);
        auto it = classes().find(name);
        // An unknown name returns before any nib is loaded.
        if (it == classes().end()) return nullptr;
        isKind = it->second;
    }
    // The nib is loaded without an owner. An object that fails the test or is not a table cell is
    // skipped, and the search goes on to the next one.
    for (auto& object : UINib::loadNibNamed(name, nullptr))
        if (object && isKind(*object))
            if (auto cell = std::dynamic_pointer_cast<UITableViewCell>(object)) return cell;
    return nullptr;
}
