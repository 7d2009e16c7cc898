#pragma once
// The managed object model: entities with typed attributes and relationships.
// The store makes a table per entity, a column per attribute and per to-one
// relationship, and a join table per many-to-many pair.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "NSPropertyValue.h"

enum class NSAttributeType { Integer16, Integer32, Integer64, Boolean, Float, Double, String, Date };

struct NSAttributeDescription {
    std::string name;
    NSAttributeType type = NSAttributeType::Integer64;
    NSPropertyValue defaultValue;  // given to every new object
    bool isIndexed = false;
};

class NSEntityDescription;

struct NSRelationshipDescription {
    std::string name;
    std::string destinationEntityName;
    std::string inverseName;
    bool isToMany = false;  // deleting an object nullifies the relationships pointing at it

    // Filled when the model is finished.
    const NSEntityDescription* destination = nullptr;
    const NSRelationshipDescription* inverse = nullptr;
    int slot = -1;            // to-one: the value slot holding the related object's identity
    int joinIndex = -1;       // many-to-many: the model's join table
    bool joinIsLeft = false;  // this side is the join table's left column
    bool isManyToMany() const { return isToMany && inverse && inverse->isToMany; }
};

class NSEntityDescription {
public:
    explicit NSEntityDescription(std::string name) : _name(std::move(name)) {}

    const std::string& name() const { return _name; }
    // Builders, used before the model is finished.
    NSEntityDescription& attribute(std::string name, NSAttributeType type, NSPropertyValue defaultValue = {},
                                   bool indexed = false);
    NSEntityDescription& toOne(std::string name, std::string destination, std::string inverse);
    NSEntityDescription& toMany(std::string name, std::string destination, std::string inverse);
    // A compound index over attribute or to-one names.
    NSEntityDescription& index(std::vector<std::string> keys);

    const std::vector<NSAttributeDescription>& attributes() const { return _attributes; }
    const std::vector<std::unique_ptr<NSRelationshipDescription>>& relationships() const { return _relationships; }
    const std::vector<std::vector<std::string>>& indexes() const { return _indexes; }

    // Value slots: the attributes in order, then the to-one relationships.
    int slotCount() const { return _slotCount; }
    std::optional<int> slotForKey(const std::string& key) const;
    const std::string& slotName(int slot) const { return _slotNames[static_cast<std::size_t>(slot)]; }
    // The attribute of a slot, or null for a to-one slot.
    const NSAttributeDescription* attributeForSlot(int slot) const;
    const NSRelationshipDescription* relationshipForSlot(int slot) const;
    const NSRelationshipDescription* relationshipNamed(const std::string& name) const;
    int index() const { return _index; }

private:
    friend class NSManagedObjectModel;
    std::string _name;
    std::vector<NSAttributeDescription> _attributes;
    std::vector<std::unique_ptr<NSRelationshipDescription>> _relationships;
    std::vector<std::vector<std::string>> _indexes;
    std::vector<std::string> _slotNames;
    std::vector<const NSRelationshipDescription*> _slotRelationships;
    std::unordered_map<std::string, int> _slotByName;
    int _slotCount = 0;
    int _index = -1;
};

struct NSJoinDescription {
    std::string tableName;
    const NSRelationshipDescription* left = nullptr;  // rows of left->... entity hold the left column
    const NSRelationshipDescription* right = nullptr;
};

class NSManagedObjectModel {
public:
    // version goes to PRAGMA user_version; raise it whenever entities or attributes are added.
    explicit NSManagedObjectModel(int version) : _version(version) {}
    NSManagedObjectModel(const NSManagedObjectModel&) = delete;
    NSManagedObjectModel& operator=(const NSManagedObjectModel&) = delete;

    NSEntityDescription& addEntity(std::string name);
    // Resolves relationships and inverses; throws std::logic_error on a bad model.
    void finish();

    int version() const { return _version; }
    const NSEntityDescription* entityNamed(const std::string& name) const;
    const std::vector<std::unique_ptr<NSEntityDescription>>& entities() const { return _entities; }
    const std::vector<NSJoinDescription>& joins() const { return _joins; }
    bool isFinished() const { return _finished; }

private:
    int _version;
    bool _finished = false;
    std::vector<std::unique_ptr<NSEntityDescription>> _entities;
    std::vector<NSJoinDescription> _joins;
};
