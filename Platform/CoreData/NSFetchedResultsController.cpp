#include "NSFetchedResultsController.h"

#include <algorithm>
#include <unordered_map>

#include <fmt/format.h>

std::shared_ptr<NSFetchedResultsController> NSFetchedResultsController::controller(
    NSFetchRequest request, std::shared_ptr<NSManagedObjectContext> context,
    std::optional<std::string> sectionNameKeyPath, std::optional<std::string> cacheName) {
    std::shared_ptr<NSFetchedResultsController> c(new NSFetchedResultsController());
    c->_request = std::move(request);
    c->_context = std::move(context);
    c->_sectionNameKeyPath = std::move(sectionNameKeyPath);
    c->_cacheName = std::move(cacheName);
    return c;
}

namespace {

NSIndexPath pathOf(std::size_t section, std::size_t row) {
    return NSIndexPath::indexPathForRow(static_cast<long>(row), static_cast<long>(section));
}

std::string sectionName(const NSPropertyValue& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "";
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return std::to_string(x);
            else if constexpr (std::is_same_v<T, double>)
                return fmt::format("{}", x);
            else if constexpr (std::is_same_v<T, std::string>)
                return x;
            else
                return x.URIRepresentation();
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
                                {{NSLocalizedDescriptionKey, "section key path " + *_sectionNameKeyPath +
                                                                 " not found in entity " + _request.entityName()}});
    }
    // Objects already listed are taken as they are (a merge has refreshed them);
    // only new ones are looked up.
    std::vector<std::shared_ptr<NSManagedObject>> objects;
    if (!err) {
        if (_objects->empty()) {
            objects = _context->executeFetchRequest(_request, &err);
        } else {
            auto ids = _context->executeFetchRequestForObjectIDs(_request, &err);
            std::int64_t maxPk = 0;
            for (const auto& o : *_objects) maxPk = std::max(maxPk, o->objectID().primaryKey());
            std::vector<const std::shared_ptr<NSManagedObject>*> known(static_cast<std::size_t>(maxPk) + 1, nullptr);
            for (const auto& o : *_objects)
                if (!o->isInvalidated()) known[static_cast<std::size_t>(o->objectID().primaryKey())] = &o;
            objects.reserve(ids.size());
            for (const auto& id : ids) {
                auto pk = static_cast<std::size_t>(id.primaryKey());
                if (pk < known.size() && known[pk] && (*known[pk])->objectID() == id)
                    objects.push_back(*known[pk]);
                else if (auto o = _context->objectWithID(id))
                    objects.push_back(std::move(o));
            }
        }
    }
    if (err) {
        if (error) *error = err;
        _objects = std::make_shared<std::vector<std::shared_ptr<NSManagedObject>>>();
        _sections.clear();
        return false;
    }
    _sections.clear();
    if (!_sectionNameKeyPath) {
        _objects = std::make_shared<std::vector<std::shared_ptr<NSManagedObject>>>(std::move(objects));
        _sections.emplace_back();
        _sections.back()._all = _objects;
        _sections.back()._end = _objects->size();
        return true;
    }
    // Sections in order of first appearance; objects grouped by section, keeping their order.
    std::unordered_map<std::string, std::size_t> byName;
    std::vector<std::string> names;
    std::vector<std::size_t> sectionOf(objects.size());
    for (std::size_t i = 0; i < objects.size(); ++i) {
        auto name = sectionName(objects[i]->valueForKeyPath(*_sectionNameKeyPath));
        auto it = byName.find(name);
        if (it == byName.end()) {
            it = byName.emplace(name, names.size()).first;
            names.push_back(name);
        }
        sectionOf[i] = it->second;
    }
    std::vector<std::size_t> counts(names.size() + 1, 0);
    for (auto s : sectionOf) ++counts[s + 1];
    for (std::size_t s = 1; s < counts.size(); ++s) counts[s] += counts[s - 1];
    auto grouped = std::make_shared<std::vector<std::shared_ptr<NSManagedObject>>>(objects.size());
    auto next = counts;
    for (std::size_t i = 0; i < objects.size(); ++i) (*grouped)[next[sectionOf[i]]++] = std::move(objects[i]);
    _objects = grouped;
    for (std::size_t s = 0; s < names.size(); ++s) {
        _sections.emplace_back();
        _sections.back()._name = names[s];
        _sections.back()._all = _objects;
        _sections.back()._begin = counts[s];
        _sections.back()._end = counts[s + 1];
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
    if (indexPath.section < 0 || indexPath.row < 0 || static_cast<std::size_t>(indexPath.section) >= _sections.size())
        return nullptr;
    auto objs = _sections[static_cast<std::size_t>(indexPath.section)].objects();
    auto row = static_cast<std::size_t>(indexPath.row);
    return row < objs.size() ? objs[row] : nullptr;
}

std::optional<NSIndexPath> NSFetchedResultsController::indexPathForObject(
    const std::shared_ptr<NSManagedObject>& object) const {
    if (!object) return std::nullopt;
    for (std::size_t s = 0; s < _sections.size(); ++s) {
        auto objs = _sections[s].objects();
        for (std::size_t r = 0; r < objs.size(); ++r)
            if (objs[r]->objectID() == object->objectID()) return pathOf(s, r);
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
    if (!refetch(nullptr)) return;
    // Every object is of one entity: index positions by primary key.
    std::int64_t maxPk = 0;
    for (const auto* sections : {&oldSections, &_sections})
        for (const auto& sec : *sections)
            for (const auto& o : sec.objects()) maxPk = std::max(maxPk, o->objectID().primaryKey());
    std::vector<std::optional<NSIndexPath>> oldByPk(static_cast<std::size_t>(maxPk) + 1), newByPk(oldByPk.size());
    for (std::size_t s = 0; s < oldSections.size(); ++s)
        for (std::size_t r = 0; r < oldSections[s].numberOfObjects(); ++r)
            oldByPk[static_cast<std::size_t>(oldSections[s].objects()[r]->objectID().primaryKey())] = pathOf(s, r);
    for (std::size_t s = 0; s < _sections.size(); ++s)
        for (std::size_t r = 0; r < _sections[s].numberOfObjects(); ++r)
            newByPk[static_cast<std::size_t>(_sections[s].objects()[r]->objectID().primaryKey())] = pathOf(s, r);
    auto oldPath = [&](const std::shared_ptr<NSManagedObject>& o) {
        return oldByPk[static_cast<std::size_t>(o->objectID().primaryKey())];
    };
    auto newPath = [&](const std::shared_ptr<NSManagedObject>& o) {
        return newByPk[static_cast<std::size_t>(o->objectID().primaryKey())];
    };

    struct ObjectChange {
        std::shared_ptr<NSManagedObject> object;
        std::optional<NSIndexPath> from, to;
        NSFetchedResultsChangeType type;
    };
    std::vector<ObjectChange> objectChanges;
    for (std::size_t s = 0; s < oldSections.size(); ++s)
        for (const auto& o : oldSections[s].objects())
            if (!newPath(o)) objectChanges.push_back({o, oldPath(o), std::nullopt, NSFetchedResultsChangeType::Delete});
    std::unordered_map<std::string, std::size_t> oldSectionIndex, newSectionIndex;
    for (std::size_t s = 0; s < oldSections.size(); ++s) oldSectionIndex.emplace(oldSections[s]._name, s);
    for (std::size_t s = 0; s < _sections.size(); ++s) newSectionIndex.emplace(_sections[s]._name, s);
    for (std::size_t s = 0; s < _sections.size(); ++s) {
        for (const auto& o : _sections[s].objects()) {
            auto from = oldPath(o);
            const auto to = *newPath(o);
            if (!from) {
                objectChanges.push_back({o, std::nullopt, to, NSFetchedResultsChangeType::Insert});
                continue;
            }
            bool changed = changes.updated.count(o->objectID()) || changes.inserted.count(o->objectID());
            bool sectionMoved = oldSections[static_cast<std::size_t>(from->section)]._name !=
                                _sections[static_cast<std::size_t>(to.section)]._name;
            if (sectionMoved || (changed && *from != to))
                objectChanges.push_back({o, from, to, NSFetchedResultsChangeType::Move});
            else if (changed)
                objectChanges.push_back({o, from, std::nullopt, NSFetchedResultsChangeType::Update});
        }
    }
    std::vector<std::pair<std::size_t, NSFetchedResultsChangeType>> sectionChanges;
    for (std::size_t s = 0; s < oldSections.size(); ++s)
        if (!newSectionIndex.count(oldSections[s]._name))
            sectionChanges.push_back({s, NSFetchedResultsChangeType::Delete});
    for (std::size_t s = 0; s < _sections.size(); ++s)
        if (!oldSectionIndex.count(_sections[s]._name))
            sectionChanges.push_back({s, NSFetchedResultsChangeType::Insert});
    if (objectChanges.empty() && sectionChanges.empty()) return;

    auto self = shared_from_this();  // the delegate may drop its controller
    auto delegate = _delegate.lock();
    if (!delegate) return;
    delegate->controllerWillChangeContent(*this);
    for (const auto& [index, type] : sectionChanges)
        delegate->controllerDidChangeSection(
            *this, type == NSFetchedResultsChangeType::Delete ? oldSections[index] : _sections[index], index, type);
    for (const auto& c : objectChanges) delegate->controllerDidChangeObject(*this, c.object, c.from, c.type, c.to);
    delegate->controllerDidChangeContent(*this);
}
