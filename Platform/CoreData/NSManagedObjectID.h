/*
 * Identifies a stored object by its entity description pointer and a 64-bit row key; the pair is
 * compared, ordered and hashed as one value, so IDs can key both ordered and unordered maps.
 */
#pragma once
// The identity of a stored object: its entity and its row key. A plain value,
// safe to hand between threads and contexts.
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

class NSEntityDescription;

class NSManagedObjectID {
public:
    NSManagedObjectID() = default;
    NSManagedObjectID(const NSEntityDescription* entity, std::int64_t pk) : _entity(entity), _pk(pk) {}

    const NSEntityDescription* entity() const { return _entity; }
    std::int64_t primaryKey() const { return _pk; }
    // A default-constructed ID has a null entity and key 0, so it is invalid; the coordinator
    // hands out keys from 1 upward.
    bool isValid() const { return _entity != nullptr && _pk > 0; }
    // "x-coredata://<entity>/p<key>"
    std::string URIRepresentation() const;

    bool operator==(const NSManagedObjectID& o) const { return _entity == o._entity && _pk == o._pk; }
    bool operator<(const NSManagedObjectID& o) const {
        // Pointers to unrelated entities are ordered with std::less, since a raw < between them is
        // unspecified; IDs sort by entity first, then by key.
        return _entity != o._entity ? std::less<const void*>()(_entity, o._entity) : _pk < o._pk;
    }

private:
    const NSEntityDescription* _entity = nullptr;
    std::int64_t _pk = 0;
};

template <>
struct std::hash<NSManagedObjectID> {
    std::size_t operator()(const NSManagedObjectID& id) const noexcept {
        // The key's hash is multiplied by a fixed constant before the XOR with the entity
        // pointer's hash.
        return std::hash<const void*>()(id.entity()) ^
               (std::hash<std::int64_t>()(id.primaryKey()) * 0x9E3779B97F4A7C15ULL);
    }
};
