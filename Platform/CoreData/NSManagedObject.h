#pragma once
// A stored object as one context sees it. Each context has its own instance
// of an object; only its identity (objectID) travels between contexts and
// threads. Subclasses (the entity classes) add typed accessors over the
// generic ones below. Read and change an object only on its context's thread.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSDate.h"
#include "NSManagedObjectModel.h"

class NSManagedObjectContext;
namespace detail {
struct ChainView;
class FetchPlan;

// Which slots of an object changed since its last save: one word for the
// first 64 slots (an entity rarely has more), further words beyond.
class SlotFlags {
public:
    void reset(std::size_t slots) {
        _size = slots;
        _low = 0;
        _high.assign(slots > 64 ? (slots - 1) / 64 : 0, 0);
    }
    std::size_t size() const { return _size; }
    bool operator[](std::size_t slot) const { return ((slot < 64 ? _low : _high[slot / 64 - 1]) >> (slot % 64)) & 1; }
    void set(std::size_t slot) { (slot < 64 ? _low : _high[slot / 64 - 1]) |= std::uint64_t{1} << (slot % 64); }
    void clear() {
        _low = 0;
        std::fill(_high.begin(), _high.end(), 0);
    }

private:
    std::size_t _size = 0;
    std::uint64_t _low = 0;
    std::vector<std::uint64_t> _high;
};
}  // namespace detail

class NSManagedObject : public std::enable_shared_from_this<NSManagedObject> {
public:
    NSManagedObject() = default;
    virtual ~NSManagedObject() = default;
    NSManagedObject(const NSManagedObject&) = delete;
    NSManagedObject& operator=(const NSManagedObject&) = delete;

    const NSManagedObjectID& objectID() const { return _objectID; }
    const NSEntityDescription& entity() const { return *_objectID.entity(); }
    // Null once the context is gone.
    std::shared_ptr<NSManagedObjectContext> managedObjectContext() const { return _context.lock(); }

    bool isInserted() const { return _isInserted; }
    bool isDeleted() const { return _isDeleted; }
    bool isUpdated() const { return _hasChanges && !_isInserted && !_isDeleted; }
    bool hasChanges() const { return _hasChanges; }
    // The object was deleted from the store by another context's save.
    bool isInvalidated() const { return _isInvalidated; }
    // Changed keys since the last save, with their new values.
    std::vector<std::string> changedKeys() const;

    // Generic access by key (attribute or to-one relationship).
    NSPropertyValue valueForKey(const std::string& key) const;
    void setValueForKey(const std::string& key, NSPropertyValue value);
    // Follows to-one relationships: "videoGroup.artwork.type".
    NSPropertyValue valueForKeyPath(const std::string& keyPath) const;

    // Slot access for the entity classes.
    const NSPropertyValue& primitiveValue(int slot) const { return _values[static_cast<std::size_t>(slot)]; }
    void setPrimitiveValue(int slot, NSPropertyValue value);

    std::optional<std::int64_t> integerValue(int slot) const;
    std::optional<bool> boolValue(int slot) const;
    std::optional<double> doubleValue(int slot) const;
    std::optional<std::string> stringValue(int slot) const;
    std::optional<NSDate> dateValue(int slot) const;
    void setIntegerValue(int slot, std::optional<std::int64_t> v);
    void setBoolValue(int slot, std::optional<bool> v);
    void setDoubleValue(int slot, std::optional<double> v);
    void setStringValue(int slot, std::optional<std::string> v);
    void setDateValue(int slot, std::optional<NSDate> v);

    // Relationships. A to-one answers null when unset or when its object is gone.
    std::shared_ptr<NSManagedObject> objectForRelationship(const std::string& name) const;
    std::shared_ptr<NSManagedObject> objectForSlot(int slot) const;
    void setObjectForSlot(int slot, const std::shared_ptr<NSManagedObject>& object);
    // The members of a to-many relationship, in creation order.
    std::vector<std::shared_ptr<NSManagedObject>> objectsForRelationship(const std::string& name) const;
    void addObjectToRelationship(const std::string& name, const std::shared_ptr<NSManagedObject>& object);
    void removeObjectFromRelationship(const std::string& name, const std::shared_ptr<NSManagedObject>& object);

    template <typename T>
    std::shared_ptr<T> relatedObject(int slot) const {
        return std::dynamic_pointer_cast<T>(objectForSlot(slot));
    }
    template <typename T>
    std::vector<std::shared_ptr<T>> relatedObjects(const std::string& name) const {
        std::vector<std::shared_ptr<T>> out;
        for (auto& o : objectsForRelationship(name))
            if (auto t = std::dynamic_pointer_cast<T>(o)) out.push_back(std::move(t));
        return out;
    }

    // Registers the class made for an entity's objects (the entity classes do this once).
    using Factory = std::function<std::shared_ptr<NSManagedObject>()>;
    static void registerEntityClass(const std::string& entityName, Factory factory);
    static std::shared_ptr<NSManagedObject> makeInstance(const std::string& entityName);

private:
    friend class NSManagedObjectContext;
    friend struct detail::ChainView;
    friend class detail::FetchPlan;
    NSManagedObjectID _objectID;
    std::weak_ptr<NSManagedObjectContext> _context;
    NSManagedObjectContext* _contextRaw = nullptr;
    // The context is confined to one save block: only its thread sees it.
    bool _threadPrivate = false;
    std::vector<NSPropertyValue> _values;
    detail::SlotFlags _changed;
    std::uint64_t _version = 0;
    bool _isInserted = false;
    bool _isDeleted = false;
    bool _hasChanges = false;
    bool _isInvalidated = false;
};
