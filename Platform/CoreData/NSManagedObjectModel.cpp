/*
 * Builds the entity model and formats object IDs as URIs. The builders append attributes,
 * relationships and indexes to an entity and return it for chaining. finish() then resolves each
 * relationship's destination and inverse, lays out value slots (attributes first, then to-one
 * relationships), indexes the slots by name, and gives every many-to-many pair one shared join
 * table. The builders must run before finish(), because finish() captures the layout and then sets
 * a flag that makes later calls return at once.
 */
#include "NSManagedObjectModel.h"

#include <stdexcept>

#include <fmt/format.h>

std::string NSManagedObjectID::URIRepresentation() const {
    return fmt::format("x-coredata://{}/p{}", _entity ? _entity->name() : std::string("?"), _pk);
}

NSEntityDescription& NSEntityDescription::attribute(std::string name, NSAttributeType type,
                                                    NSPropertyValue defaultValue, bool indexed) {
    _attributes.push_back(NSAttributeDescription{std::move(name), type, std::move(defaultValue), indexed});
    return *this;
}

NSEntityDescription& NSEntityDescription::toOne(std::string name, std::string destination, std::string inverse) {
    // Each relationship is heap-allocated so that its address stays fixed as the vector grows;
    // finish() keeps raw pointers to it in inverses, slot tables and join descriptions.
    auto r = std::make_unique<NSRelationshipDescription>();
    r->name = std::move(name);
    r->destinationEntityName = std::move(destination);
    r->inverseName = std::move(inverse);
    r->isToMany = false;
    _relationships.push_back(std::move(r));
    return *this;
}

NSEntityDescription& NSEntityDescription::toMany(std::string name, std::string destination, std::string inverse) {
    // Reuses toOne and then flips the flag on the entry it just appended.
    toOne(std::move(name), std::move(destination), std::move(inverse));
    _relationships.back()->isToMany = true;
    return *this;
}

NSEntityDescription& NSEntityDescription::index(std::vector<std::string> keys) {
    _indexes.push_back(std::move(keys));
    return *this;
}

std::optional<int> NSEntityDescription::slotForKey(const std::string& key) const {
    auto it = _slotByName.find(key);
    if (it == _slotByName.end()) return std::nullopt;
    return it->second;
}

const NSAttributeDescription* NSEntityDescription::attributeForSlot(int slot) const {
    // To-one slots come after the attributes, so their indices fail this bound and give null, as
    // negative slots do.
    if (slot < 0 || static_cast<std::size_t>(slot) >= _attributes.size()) return nullptr;
    return &_attributes[static_cast<std::size_t>(slot)];
}

const NSRelationshipDescription* NSEntityDescription::relationshipForSlot(int slot) const {
    // _slotCount is zero until finish() runs, so before that every slot gives null.
    if (slot < 0 || slot >= _slotCount) return nullptr;
    return _slotRelationships[static_cast<std::size_t>(slot)];
}

const NSRelationshipDescription* NSEntityDescription::relationshipNamed(const std::string& name) const {
    for (const auto& r : _relationships)
        if (r->name == name) return r.get();
    return nullptr;
}

NSEntityDescription& NSManagedObjectModel::addEntity(std::string name) {
    _entities.push_back(std::make_unique<NSEntityDescription>(std::move(name)));
    // The index is the entity's position in _entities; the coordinator uses it to pick the
    // entity's key counter.
    _entities.back()->_index = static_cast<int>(_entities.size() - 1);
    return *_entities.back();
}

const NSEntityDescription* NSManagedObjectModel::entityNamed(const std::string& name) const {
    for (const auto& e : _entities)
        if (e->name() == name) return e.get();
    return nullptr;
}

void NSManagedObjectModel::finish() {
    if (_finished) return;
    for (auto& e : _entities) {
        e->_slotNames.clear();
        e->_slotRelationships.clear();
        for (const auto& a : e->_attributes) {
            // Empty attribute names and the name Z_PK throw.
            if (a.name.empty() || a.name == "Z_PK") throw std::logic_error("bad attribute name in " + e->name());
            e->_slotNames.push_back(a.name);
            e->_slotRelationships.push_back(nullptr);
        }
        for (auto& r : e->_relationships) {
            // Both ends must resolve by name: the destination entity, and the inverse on that
            // destination. Otherwise finish() throws.
            r->destination = entityNamed(r->destinationEntityName);
            if (!r->destination) throw std::logic_error("unknown destination " + r->destinationEntityName);
            r->inverse = r->destination->relationshipNamed(r->inverseName);
            if (!r->inverse) throw std::logic_error("missing inverse " + r->inverseName + " of " + r->name);
            // Only to-one relationships get a slot, numbered after the attributes; with three
            // attributes, the first to-one is slot 3. To-many relationships get no slot.
            if (!r->isToMany) {
                r->slot = static_cast<int>(e->_slotNames.size());
                e->_slotNames.push_back(r->name);
                e->_slotRelationships.push_back(r.get());
            }
        }
        e->_slotCount = static_cast<int>(e->_slotNames.size());
        e->_slotByName.clear();
        for (int i = 0; i < e->_slotCount; ++i) {
            // An attribute and a to-one relationship with the same name collide here and throw.
            if (!e->_slotByName.emplace(e->_slotNames[static_cast<std::size_t>(i)], i).second)
                throw std::logic_error("duplicate key " + e->_slotNames[static_cast<std::size_t>(i)]);
        }
    }
    // One join table per many-to-many pair; the left side is the first seen.
    for (auto& e : _entities) {
        for (auto& r : e->_relationships) {
            // One-to-many relationships are skipped. So is the second side of a pair, whose
            // joinIndex was set when its inverse was visited.
            if (!r->isManyToMany() || r->joinIndex >= 0) continue;
            // The inverse is reached through a const pointer, but it belongs to this model, which
            // finish() is still filling in.
            auto* inv = const_cast<NSRelationshipDescription*>(r->inverse);
            NSJoinDescription j;
            // The table is named from the side seen first; for example, entity Note with
            // relationship tags gives "Z_Note_tags".
            j.tableName = "Z_" + e->name() + "_" + r->name;
            j.left = r.get();
            j.right = inv;
            // Both sides share one join index; joinIsLeft tells which column each side owns.
            r->joinIndex = inv->joinIndex = static_cast<int>(_joins.size());
            r->joinIsLeft = true;
            inv->joinIsLeft = false;
            _joins.push_back(j);
        }
    }
    _finished = true;
}
