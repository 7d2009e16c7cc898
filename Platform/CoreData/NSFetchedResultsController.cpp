#include "NSFetchedResultsController.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

std::shared_ptr<NSFetchedResultsController> NSFetchedResultsController::controller(
    NSFetchRequest request, std::shared_ptr<NSManagedObjectContext> context, std::optional<std::string> sectionNameKeyPath,
    std::optional<std::string> cacheName) {
    std::shared_ptr<NSFetchedResultsController> c(new NSFetchedResultsController());
    c->_request = std::move(request);
    c->_context = std::move(context);
    c->_sectionNameKeyPath = std::move(sectionNameKeyPath);
    c->_cacheName = std::move(cacheName);
    return c;
}

namespace {

std::string sectionName(const NSPropertyValue& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) return "";
            else if constexpr (std::is_same_v<T, std::int64_t>) return std::to_string(x);
            else if constexpr (std::is_same_v<T, double>) return fmt::format("{}", x);
            else if constexpr (std::is_same_v<T, std::string>) return x;
            else return x.URIRepresentation();
        },
        v);
}

}  // namespace

void NSFetchedResultsController::collectEntities() {
    _entities.clear();
    const auto* e = _context->entityForName(_request.entityName());
    if (!e) return;
    _entities.push_back(e);
    // Entities reached by the predicate, the sort keys or the section key can change the results too.
    std::vector<std::vector<std::string>> paths;
    std::vector<const NSPredicate::Node*> stack{&_request.predicate().node()};
    while (!stack.empty()) {
        auto* n = stack.back();
        stack.pop_back();
        if (n->kind == NSPredicate::Kind::Comparison) paths.push_back(n->keyPath);
        for (auto& c : n->children) stack.push_back(c.get());
    }
    for (const auto& s : _request.sortDescriptors()) paths.push_back(NSSplitKeyPath(s.key()));
    if (_sectionNameKeyPath) paths.push_back(NSSplitKeyPath(*_sectionNameKeyPath));
    for (const auto& p : paths) {
        const NSEntityDescription* cur = e;
        for (const auto& key : p) {
            auto* rel = cur->relationshipNamed(key);
            if (!rel) break;
            cur = rel->destination;
            if (std::find(_entities.begin(), _entities.end(), cur) == _entities.end()) _entities.push_back(cur);
        }
    }
}

bool NSFetchedResultsController::refetch(std::optional<NSError>* error) {
    std::optional<NSError> err;
    if (_sectionNameKeyPath) {
        // The section key must name an attribute, through to-one relationships.
        const NSEntityDescription* e = _context->entityForName(_request.entityName());
        auto keys = NSSplitKeyPath(*_sectionNameKeyPath);
        for (std::size_t i = 0; e && i + 1 < keys.size(); ++i) {
            auto* rel = e->relationshipNamed(keys[i]);
            e = rel && !rel->isToMany ? rel->destination : nullptr;
        }
        if (e && !e->slotForKey(keys.back())) e = nullptr;
        if (!e)
            err = NSError::make(NSCocoaErrorDomain, NSManagedObjectValidationError,
                                {{NSLocalizedDescriptionKey, "section key path " + *_sectionNameKeyPath + " not found in entity " +
                                                                 _request.entityName()}});
    }
    auto objects = err ? std::vector<std::shared_ptr<NSManagedObject>>{} : _context->executeFetchRequest(_request, &err);
    if (err) {
        if (error) *error = err;
        _objects.clear();
        _sections.clear();
        return false;
    }
    _objects = std::move(objects);
    _sections.clear();
    if (!_sectionNameKeyPath) {
        _sections.emplace_back();
        _sections.back()._objects = _objects;
        return true;
    }
    std::unordered_map<std::string, std::size_t> byName;
    for (const auto& o : _objects) {
        auto name = sectionName(o->valueForKeyPath(*_sectionNameKeyPath));
        auto it = byName.find(name);
        if (it == byName.end()) {
            it = byName.emplace(name, _sections.size()).first;
            _sections.emplace_back();
            _sections.back()._name = name;
        }
        _sections[it->second]._objects.push_back(o);
    }
    return true;
}

bool NSFetchedResultsController::performFetch(std::optional<NSError>* error) {
    collectEntities();
    if (!_observing) {
        _context->addObserver(std::static_pointer_cast<detail::ContextObserver>(shared_from_this()));
        _observing = true;
    }
    return refetch(error);
}

std::shared_ptr<NSManagedObject> NSFetchedResultsController::objectAtIndexPath(const NSIndexPath& indexPath) const {
    if (indexPath.section < 0 || indexPath.row < 0) return nullptr;
    const auto section = static_cast<std::size_t>(indexPath.section);
    const auto row = static_cast<std::size_t>(indexPath.row);
    if (section >= _sections.size()) return nullptr;
    const auto& objs = _sections[section]._objects;
    return row < objs.size() ? objs[row] : nullptr;
}

std::optional<NSIndexPath> NSFetchedResultsController::indexPathForObject(const std::shared_ptr<NSManagedObject>& object) const {
    if (!object) return std::nullopt;
    for (std::size_t s = 0; s < _sections.size(); ++s) {
        const auto& objs = _sections[s]._objects;
        for (std::size_t r = 0; r < objs.size(); ++r)
            if (objs[r]->objectID() == object->objectID()) return NSIndexPath{static_cast<long>(s), static_cast<long>(r)};
    }
    return std::nullopt;
}

bool NSFetchedResultsController::concerns(const detail::ObjectsChanged& changes) const {
    auto hit = [&](const std::unordered_set<NSManagedObjectID>& ids) {
        for (const auto& id : ids)
            if (std::find(_entities.begin(), _entities.end(), id.entity()) != _entities.end()) return true;
        return false;
    };
    return hit(changes.inserted) || hit(changes.updated) || hit(changes.deleted);
}

void NSFetchedResultsController::contextObjectsDidChange(const detail::ObjectsChanged& changes) {
    if (_entities.empty() || !concerns(changes)) return;
    auto oldSections = _sections;
    std::unordered_map<NSManagedObjectID, NSIndexPath> oldPaths;
    for (std::size_t s = 0; s < oldSections.size(); ++s)
        for (std::size_t r = 0; r < oldSections[s]._objects.size(); ++r)
            oldPaths.emplace(oldSections[s]._objects[r]->objectID(), NSIndexPath{static_cast<long>(s), static_cast<long>(r)});
    if (!refetch(nullptr)) return;
    std::unordered_map<NSManagedObjectID, NSIndexPath> newPaths;
    for (std::size_t s = 0; s < _sections.size(); ++s)
        for (std::size_t r = 0; r < _sections[s]._objects.size(); ++r)
            newPaths.emplace(_sections[s]._objects[r]->objectID(), NSIndexPath{static_cast<long>(s), static_cast<long>(r)});

    struct ObjectChange {
        std::shared_ptr<NSManagedObject> object;
        std::optional<NSIndexPath> from, to;
        NSFetchedResultsChangeType type;
    };
    std::vector<ObjectChange> objectChanges;
    for (std::size_t s = 0; s < oldSections.size(); ++s)
        for (const auto& o : oldSections[s]._objects)
            if (!newPaths.count(o->objectID()))
                objectChanges.push_back({o, oldPaths[o->objectID()], std::nullopt, NSFetchedResultsChangeType::Delete});
    std::unordered_map<std::string, std::size_t> oldSectionIndex, newSectionIndex;
    for (std::size_t s = 0; s < oldSections.size(); ++s) oldSectionIndex.emplace(oldSections[s]._name, s);
    for (std::size_t s = 0; s < _sections.size(); ++s) newSectionIndex.emplace(_sections[s]._name, s);
    for (std::size_t s = 0; s < _sections.size(); ++s) {
        for (const auto& o : _sections[s]._objects) {
            auto it = oldPaths.find(o->objectID());
            const auto& to = newPaths[o->objectID()];
            if (it == oldPaths.end()) {
                objectChanges.push_back({o, std::nullopt, to, NSFetchedResultsChangeType::Insert});
                continue;
            }
            bool changed = changes.updated.count(o->objectID()) || changes.inserted.count(o->objectID());
            bool sectionMoved = oldSections[it->second.section]._name != _sections[to.section]._name;
            if (sectionMoved || (changed && it->second != to))
                objectChanges.push_back({o, it->second, to, NSFetchedResultsChangeType::Move});
            else if (changed)
                objectChanges.push_back({o, it->second, std::nullopt, NSFetchedResultsChangeType::Update});
        }
    }
    std::vector<std::pair<std::size_t, NSFetchedResultsChangeType>> sectionChanges;
    for (std::size_t s = 0; s < oldSections.size(); ++s)
        if (!newSectionIndex.count(oldSections[s]._name)) sectionChanges.push_back({s, NSFetchedResultsChangeType::Delete});
    for (std::size_t s = 0; s < _sections.size(); ++s)
        if (!oldSectionIndex.count(_sections[s]._name)) sectionChanges.push_back({s, NSFetchedResultsChangeType::Insert});
    if (objectChanges.empty() && sectionChanges.empty()) return;

    auto self = shared_from_this();  // the delegate may drop its controller
    auto delegate = _delegate.lock();
    if (!delegate) return;
    delegate->controllerWillChangeContent(*this);
    for (const auto& [index, type] : sectionChanges)
        delegate->controllerDidChangeSection(*this, type == NSFetchedResultsChangeType::Delete ? oldSections[index] : _sections[index],
                                             index, type);
    for (const auto& c : objectChanges) delegate->controllerDidChangeObject(*this, c.object, c.from, c.type, c.to);
    delegate->controllerDidChangeContent(*this);
}
