#pragma once
// Orders fetched objects by a key path (through to-one relationships).
// Texts order by code point, nil first when ascending.
#include <string>
#include <vector>

#include "NSPredicate.h"

class NSSortDescriptor {
public:
    NSSortDescriptor(std::string key, bool ascending) : _key(std::move(key)), _ascending(ascending) {}
    static NSSortDescriptor sortDescriptorWithKey(std::string key, bool ascending) {
        return NSSortDescriptor(std::move(key), ascending);
    }
    const std::string& key() const { return _key; }
    bool ascending() const { return _ascending; }
    bool operator==(const NSSortDescriptor&) const = default;

private:
    std::string _key;
    bool _ascending;
};
