/*
 * Backs NSManagedObject with a registry of per-entity factories, key and key-path reads, and one
 * write path: every typed setter and relationship setter ends in setPrimitiveValue. That method
 * coerces the value to the slot's stored kind, drops a write equal to the current value, and
 * otherwise stores it and calls the context's objectDidChange. It takes the context mutex unless
 * the object is marked thread private. To-one relationships store the target's NSManagedObjectID
 * in a slot and resolve it through the context on read; to-many ones go through context calls.
 */
#include "NSManagedObject.h"

#include <cmath>
#include <mutex>
#include <unordered_map>

#include "Foundation/NSLog.h"
#include "NSManagedObjectContext.h"

namespace {

// Function-local statics are built on first call, so the registry exists whenever registration or
// lookup first runs.
std::mutex& factoryMutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<std::string, NSManagedObject::Factory>& factories() {
    static std::unordered_map<std::string, NSManagedObject::Factory> f;
    return f;
}

// Brings a value to the attribute's stored kind; anything else becomes nil.
NSPropertyValue coerce(const NSEntityDescription& e, int slot, NSPropertyValue v) {
    // Nil passes through unchanged.
    if (isNil(v)) return v;
    if (auto* a = e.attributeForSlot(slot)) {
        switch (a->type) {
            case NSAttributeType::Integer16:
            case NSAttributeType::Integer32:
            case NSAttributeType::Integer64:
            case NSAttributeType::Boolean:
                // A double truncates toward zero, e.g. 2.9 becomes 2 and -2.9 becomes -2, and NaN
                // or infinity becomes nil. For Boolean this runs first, so 0.5 becomes 0.
                if (auto* d = std::get_if<double>(&v)) {
                    if (!std::isfinite(*d)) return {};
                    return static_cast<std::int64_t>(*d);
                }
                // An integer for a Boolean becomes 0 or 1, e.g. 5 becomes 1.
                if (a->type == NSAttributeType::Boolean)
                    if (auto* i = std::get_if<std::int64_t>(&v)) return std::int64_t{*i != 0};
                // Strings and other kinds become nil in integer slots.
                return std::holds_alternative<std::int64_t>(v) ? v : NSPropertyValue{};
            case NSAttributeType::Float:
                // Rounded to float precision, but kept as a double.
                if (auto n = numberValue(v)) return static_cast<double>(static_cast<float>(*n));
                return {};
            case NSAttributeType::Double:
            // Dates are kept as a number of seconds since 1970, which matches setDateValue.
            case NSAttributeType::Date:
                if (auto n = numberValue(v)) return *n;
                return {};
            case NSAttributeType::String:
                return std::holds_alternative<std::string>(v) ? v : NSPropertyValue{};
        }
        return {};
    }
    // A relationship slot keeps only an object ID whose entity is the relationship's destination,
    // compared by pointer; anything else becomes nil.
    auto* rel = e.relationshipForSlot(slot);
    auto* id = std::get_if<NSManagedObjectID>(&v);
    if (rel && id && id->entity() == rel->destination) return v;
    return {};
}

}  // namespace

void NSManagedObject::registerEntityClass(const std::string& entityName, Factory factory) {
    std::lock_guard lock(factoryMutex());
    // A later registration for the same name replaces the earlier one.
    factories()[entityName] = std::move(factory);
}

std::shared_ptr<NSManagedObject> NSManagedObject::makeInstance(const std::string& entityName) {
    {
        std::lock_guard lock(factoryMutex());
        auto it = factories().find(entityName);
        // The factory runs under the registry lock; unregistered names get a plain
        // NSManagedObject.
        if (it != factories().end()) return it->second();
    }
    return std::make_shared<NSManagedObject>();
}

std::vector<std::string> NSManagedObject::changedKeys() const {
    std::vector<std::string> out;
    for (std::size_t s = 0; s < _changed.size(); ++s)
        if (_changed[s] || _isInserted) out.push_back(entity().slotName(static_cast<int>(s)));
    return out;
}

NSPropertyValue NSManagedObject::valueForKey(const std::string& key) const {
    if (auto slot = entity().slotForKey(key)) return _values[static_cast<std::size_t>(*slot)];
    return {};
}

void NSManagedObject::setValueForKey(const std::string& key, NSPropertyValue value) {
    if (auto slot = entity().slotForKey(key))
        setPrimitiveValue(*slot, std::move(value));
    else
        PLog("NSManagedObject", "{} has no key {}", entity().name(), key);
}

NSPropertyValue NSManagedObject::valueForKeyPath(const std::string& keyPath) const {
    auto keys = NSSplitKeyPath(keyPath);
    const NSManagedObject* cur = this;
    std::shared_ptr<NSManagedObject> hold;
    // Follows every key but the last through to-one relationships. A missing or to-many step, or
    // an empty target, gives nil. hold keeps each intermediate object alive while cur points into
    // it.
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        auto* rel = cur->entity().relationshipNamed(keys[i]);
        if (!rel || rel->isToMany) return {};
        hold = cur->objectForSlot(rel->slot);
        if (!hold) return {};
        cur = hold.get();
    }
    return cur->valueForKey(keys.back());
}

void NSManagedObject::setPrimitiveValue(int slot, NSPropertyValue value) {
    // Out-of-range slots are ignored silently.
    if (slot < 0 || slot >= static_cast<int>(_values.size())) return;
    value = coerce(entity(), slot, std::move(value));
    // No other thread can see this object: no lock, no shared owner.
    if (_threadPrivate && !_isInvalidated && !_context.expired()) {
        if (_values[static_cast<std::size_t>(slot)] == value) return;
        _values[static_cast<std::size_t>(slot)] = std::move(value);
        _contextRaw->objectDidChange(*this, slot);
        return;
    }
    auto ctx = _context.lock();
    // Without a live context, or once invalidated, the value is stored with no equality check and
    // no notification.
    if (!ctx || _isInvalidated) {
        _values[static_cast<std::size_t>(slot)] = std::move(value);
        return;
    }
    // The comparison and the store happen under the context mutex, so the change notice goes out
    // only for a real difference.
    std::lock_guard lock(ctx->mutex());
    if (_values[static_cast<std::size_t>(slot)] == value) return;
    _values[static_cast<std::size_t>(slot)] = std::move(value);
    ctx->objectDidChange(*this, slot);
}

std::optional<std::int64_t> NSManagedObject::integerValue(int slot) const {
    const auto& v = primitiveValue(slot);
    if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
    // A stored double is truncated toward zero.
    if (auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
    return std::nullopt;
}
std::optional<bool> NSManagedObject::boolValue(int slot) const {
    auto n = numberValue(primitiveValue(slot));
    if (!n) return std::nullopt;
    // Any nonzero number reads as true.
    return *n != 0;
}
std::optional<double> NSManagedObject::doubleValue(int slot) const { return numberValue(primitiveValue(slot)); }
std::optional<std::string> NSManagedObject::stringValue(int slot) const {
    if (auto* s = std::get_if<std::string>(&primitiveValue(slot))) return *s;
    return std::nullopt;
}
std::optional<NSDate> NSManagedObject::dateValue(int slot) const {
    auto n = numberValue(primitiveValue(slot));
    if (!n) return std::nullopt;
    return NSDate(*n);
}
void NSManagedObject::setIntegerValue(int slot, std::optional<std::int64_t> v) {
    setPrimitiveValue(slot, v ? NSPropertyValue(*v) : NSPropertyValue{});
}
void NSManagedObject::setBoolValue(int slot, std::optional<bool> v) {
    // Stored as the integer 0 or 1, the form coerce produces for Boolean slots.
    setPrimitiveValue(slot, v ? NSPropertyValue(std::int64_t{*v ? 1 : 0}) : NSPropertyValue{});
}
void NSManagedObject::setDoubleValue(int slot, std::optional<double> v) {
    setPrimitiveValue(slot, v ? NSPropertyValue(*v) : NSPropertyValue{});
}
void NSManagedObject::setStringValue(int slot, std::optional<std::string> v) {
    setPrimitiveValue(slot, v ? NSPropertyValue(std::move(*v)) : NSPropertyValue{});
}
void NSManagedObject::setDateValue(int slot, std::optional<NSDate> v) {
    setPrimitiveValue(slot, v ? NSPropertyValue(v->timeIntervalSince1970()) : NSPropertyValue{});
}

std::shared_ptr<NSManagedObject> NSManagedObject::objectForSlot(int slot) const {
    auto* id = std::get_if<NSManagedObjectID>(&primitiveValue(slot));
    if (!id) return nullptr;
    auto ctx = _context.lock();
    // Needs a live context to turn the stored ID into an object; otherwise null.
    return ctx ? ctx->objectWithID(*id) : nullptr;
}

std::shared_ptr<NSManagedObject> NSManagedObject::objectForRelationship(const std::string& name) const {
    auto* rel = entity().relationshipNamed(name);
    return rel && !rel->isToMany ? objectForSlot(rel->slot) : nullptr;
}

void NSManagedObject::setObjectForSlot(int slot, const std::shared_ptr<NSManagedObject>& object) {
    setPrimitiveValue(slot, object ? NSPropertyValue(object->objectID()) : NSPropertyValue{});
}

std::vector<std::shared_ptr<NSManagedObject>> NSManagedObject::objectsForRelationship(const std::string& name) const {
    auto* rel = entity().relationshipNamed(name);
    auto ctx = _context.lock();
    // Empty for a to-one name, with no live context, or once invalidated.
    if (!rel || !rel->isToMany || !ctx || _isInvalidated) return {};
    return ctx->objectsForToMany(*this, *rel);
}

void NSManagedObject::addObjectToRelationship(const std::string& name, const std::shared_ptr<NSManagedObject>& object) {
    auto* rel = entity().relationshipNamed(name);
    if (!rel) return;
    // Adding to a to-one relationship replaces its single target.
    if (!rel->isToMany) {
        setObjectForSlot(rel->slot, object);
        return;
    }
    if (auto ctx = _context.lock()) ctx->changeToMany(*this, *rel, object, true);
}

void NSManagedObject::removeObjectFromRelationship(const std::string& name,
                                                   const std::shared_ptr<NSManagedObject>& object) {
    auto* rel = entity().relationshipNamed(name);
    // Removing from a to-one relationship does nothing.
    if (!rel || !rel->isToMany) return;
    if (auto ctx = _context.lock()) ctx->changeToMany(*this, *rel, object, false);
}
