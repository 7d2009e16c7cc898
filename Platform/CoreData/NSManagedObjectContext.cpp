/*
 * Tracks a context's objects and saves their changes, either to the coordinator's store or into a
 * parent context. Weak references in `_registered` give each ID at most one live instance here,
 * while `_changed` holds strong references to edited, inserted and deleted objects in one map per
 * entity, and `_pendingJoins` holds many-to-many link edits. Reads go through `materialize`, which
 * prefers this context's changed copy, then an ancestor's, then the store row. `save` picks its
 * path by depth: a root or a root's child commits through `commitToStore`, and deeper contexts
 * hand a `ChangeSet` to the parent with `applyChildChanges`. Observers learn of changes only
 * through `processPendingChanges`, which `markUnprocessed`, `save` and `mergeChangesFromStore`
 * trigger.
 */
#include "NSManagedObjectContext.h"

#include <algorithm>
#include <tuple>

#include "FetchEngine.h"
#include "Foundation/NSError.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"

namespace {

// A merge of more inserted rows than this frees them off its thread.
constexpr std::size_t kLargeMerge = 4096;

// Used by `fetchIDs` to report a request naming no entity of the model;
// `insertNewObjectForEntityForName` logs that case instead.
NSError unknownEntity(const std::string& name) {
    return NSError::make(NSCocoaErrorDomain, NSManagedObjectValidationError,
                         {{NSLocalizedDescriptionKey, "No entity named " + name}});
}

}  // namespace

// Only the concurrency type is set here. `_changed` stays empty until `contextWithCoordinator`
// sizes it, and every lookup by entity index depends on that sizing.
NSManagedObjectContext::NSManagedObjectContext(NSManagedObjectContextConcurrencyType type) : _type(type) {}

NSManagedObjectContext::~NSManagedObjectContext() = default;

// Dropping the maps kept by `clearChangesAfterSave` releases the last references to saved objects.
// This runs on the next insert, so the freeing does not happen during the save itself.
void NSManagedObjectContext::releaseSavedObjects() { _savedObjects.clear(); }

std::shared_ptr<NSManagedObjectContext> NSManagedObjectContext::contextWithCoordinator(
    NSManagedObjectContextConcurrencyType type, std::shared_ptr<NSPersistentStoreCoordinator> coordinator) {
    // The context must be owned by a `shared_ptr`, because objects and queued blocks take
    // `weak_from_this` or `shared_from_this` from it.
    std::shared_ptr<NSManagedObjectContext> c(new NSManagedObjectContext(type));
    c->_coordinator = std::move(coordinator);
    auto n = c->_coordinator->managedObjectModel().entities().size();
    auto j = c->_coordinator->managedObjectModel().joins().size();
    // One map per model entity and one join slot per model join. For example, a model with 5
    // entities and 2 joins gives 5 maps and `resize(2)`.
    c->_changed.resize(n);
    c->_pendingJoins.resize(j);
    return c;
}

// The child shares the parent's coordinator and holds the parent strongly, so a child keeps its
// whole chain alive. `save` relies on this chain to pick its path.
std::shared_ptr<NSManagedObjectContext> NSManagedObjectContext::contextWithParent(
    NSManagedObjectContextConcurrencyType type, std::shared_ptr<NSManagedObjectContext> parent) {
    auto c = contextWithCoordinator(type, parent->_coordinator);
    c->_parent = std::move(parent);
    return c;
}

const NSEntityDescription* NSManagedObjectContext::entityForName(const std::string& name) const {
    return _coordinator->managedObjectModel().entityNamed(name);
}

// A later registration under the same ID replaces the earlier weak entry. A sweep runs only after
// more than 4096 registrations that also outnumber the map's entries. With 10000 entries, the
// sweep comes after 10001 registrations; with 100 entries, after 4097. This bounds the cost of
// dropping dead entries while keeping the map from filling with objects nobody holds.
void NSManagedObjectContext::registerObject(const std::shared_ptr<NSManagedObject>& object) {
    _registered[object->_objectID] = object;
    if (++_registrationsSinceSweep > 4096 && _registrationsSinceSweep > _registered.size()) {
        _registrationsSinceSweep = 0;
        for (auto it = _registered.begin(); it != _registered.end();)
            it = it->second.expired() ? _registered.erase(it) : std::next(it);
    }
}

void NSManagedObjectContext::markUnprocessed(const NSManagedObjectID& id, int kind) {
    // Only controllers read these; without any there is nothing to keep.
    if (_observers.empty()) return;
    // Kind 0 is an insert and 1 an update. Any other value counts as a delete.
    if (kind == 0)
        _unprocessed.inserted.insert(id);
    else if (kind == 1)
        _unprocessed.updated.insert(id);
    else
        _unprocessed.deleted.insert(id);
    // A main-queue context schedules at most one `processPendingChanges` at a time, and that call
    // clears the flag again. The weak capture lets the context die before the block runs. A
    // private-queue context schedules nothing here and reports only when `save` or a merge calls
    // `processPendingChanges`.
    if (_type == NSManagedObjectContextConcurrencyType::MainQueue && !_processScheduled) {
        _processScheduled = true;
        std::weak_ptr<NSManagedObjectContext> weak = weak_from_this();
        dispatch_async(dispatch_get_main_queue(), [weak] {
            if (auto self = weak.lock()) self->processPendingChanges();
        });
    }
}

void NSManagedObjectContext::forgetChanged(const NSManagedObjectID& id) {
    // The count drops only when the ID was present, so calling this for an object that is not in
    // the map leaves `_changedCount` as it was.
    auto& m = _changed[static_cast<std::size_t>(id.entity()->index())];
    if (m.erase(id)) --_changedCount;
}

std::shared_ptr<NSManagedObject> NSManagedObjectContext::insertNewObjectForEntityForName(
    const std::string& entityName) {
    // An unknown name is logged and yields null rather than an error.
    const auto* e = entityForName(entityName);
    if (!e) {
        PLog("NSManagedObjectContext", "No entity named {}", entityName);
        return nullptr;
    }
    auto obj = NSManagedObject::makeInstance(entityName);
    // The primary key is taken from the coordinator now, so the ID is already permanent before any
    // save.
    obj->_objectID = NSManagedObjectID(e, _coordinator->allocatePrimaryKey(*e));
    obj->_values.reserve(static_cast<std::size_t>(e->slotCount()));
    // The attributes' defaults fill the first slots in attribute order. `resize` then adds empty
    // values up to `slotCount`; for example, 3 attributes in a 5-slot entity leave two empty
    // slots.
    for (const auto& a : e->attributes()) obj->_values.push_back(a.defaultValue);
    obj->_values.resize(static_cast<std::size_t>(e->slotCount()));
    obj->_changed.reset(static_cast<std::size_t>(e->slotCount()));
    obj->_isInserted = true;
    obj->_hasChanges = true;
    obj->_context = weak_from_this();
    obj->_contextRaw = this;
    obj->_threadPrivate = _confinedToOneSave;
    // Setting up the object above needs no lock, because no other thread can reach it yet. Only
    // the shared tables are changed under `_mutex`.
    std::lock_guard lock(_mutex);
    if (!_savedObjects.empty()) releaseSavedObjects();
    // A confined context finds its new objects among its changes.
    if (!_confinedToOneSave) registerObject(obj);
    // This strong entry keeps a new object alive until it is saved or deleted, even if the caller
    // drops its pointer.
    _changed[static_cast<std::size_t>(e->index())][obj->_objectID] = obj;
    ++_changedCount;
    markUnprocessed(obj->_objectID, 0);
    return obj;
}

void NSManagedObjectContext::deleteObject(const std::shared_ptr<NSManagedObject>& object) {
    if (!object) return;
    std::lock_guard lock(_mutex);
    // An object of another context is replaced by this context's instance of the same ID, so only
    // this context's objects get the flags.
    auto obj = object->_contextRaw == this ? object : objectWithID(object->objectID());
    if (!obj || obj->_isDeleted) return;
    // An object deleted before its first save leaves `_changed` and `_registered` entirely. It is
    // invalidated and never reaches the store.
    if (obj->_isInserted) {
        // Never saved: it simply goes.
        forgetChanged(obj->_objectID);
        _registered.erase(obj->_objectID);
        obj->_isDeleted = true;
        obj->_isInvalidated = true;
        markUnprocessed(obj->_objectID, 2);
        return;
    }
    obj->_isDeleted = true;
    obj->_hasChanges = true;
    auto& m = _changed[static_cast<std::size_t>(obj->_objectID.entity()->index())];
    // `emplace` keeps the count right for an object that was already edited and is therefore
    // already in the map.
    if (m.emplace(obj->_objectID, obj).second) ++_changedCount;
    markUnprocessed(obj->_objectID, 2);
}

std::shared_ptr<NSManagedObject> NSManagedObjectContext::materialize(const NSManagedObjectID& id,
                                                                     const detail::ChainView& view) {
    // A confined context does not register its new objects (see the insert path). Its own changed
    // instance must therefore be found here before `_registered` is searched.
    if (_confinedToOneSave && _changedCount) {
        const auto& m = _changed[static_cast<std::size_t>(id.entity()->index())];
        if (auto it = m.find(id); it != m.end()) return it->second;
    }
    if (auto it = _registered.find(id); it != _registered.end()) {
        if (auto o = it->second.lock()) {
            // An object with unsaved changes is returned as it is, so its edits are never
            // overwritten by a read.
            if (!o->_hasChanges && !o->_isInvalidated) {
                // A clean object follows what its parents and the store hold now.
                const std::vector<NSPropertyValue>* source = nullptr;
                bool fromParent = false;
                if (view.pending) {
                    for (auto* c : view.chain) {
                        // This context and any context without changes are skipped. A deleted copy
                        // is not used either, so the search falls through to the store row.
                        if (c == this || !c->_changedCount) continue;
                        auto& m = c->_changed[static_cast<std::size_t>(id.entity()->index())];
                        if (auto p = m.find(id); p != m.end() && !p->second->_isDeleted) {
                            source = &p->second->_values;
                            fromParent = true;
                            break;
                        }
                    }
                }
                if (fromParent) {
                    o->_values = *source;
                } else if (auto row = view.store->row(id); row && row.version() != o->_version) {
                    row.decode(o->_values);
                    o->_version = row.version();
                }
            }
            return o;
        }
    }
    const auto vals = view.values(id);
    // A false result means no context in the view and no store row has the object.
    if (!vals) return nullptr;
    auto o = NSManagedObject::makeInstance(id.entity()->name());
    o->_objectID = id;
    vals.copyTo(o->_values);
    o->_changed.reset(o->_values.size());
    // The row version is recorded so that a later `materialize` can tell whether the store changed
    // since.
    if (auto row = view.store->row(id)) o->_version = row.version();
    o->_context = weak_from_this();
    o->_contextRaw = this;
    o->_threadPrivate = _confinedToOneSave;
    registerObject(o);
    return o;
}

std::shared_ptr<NSManagedObject> NSManagedObjectContext::objectWithID(const NSManagedObjectID& id) {
    // An ID from another model is rejected even when its entity has the same name, because the
    // entity pointer must be this model's own.
    if (!id.isValid() || !entityForName(id.entity()->name()) || entityForName(id.entity()->name()) != id.entity())
        return nullptr;
    detail::ChainView view(this);
    return materialize(id, view);
}

std::shared_ptr<NSManagedObject> NSManagedObjectContext::existingObjectWithID(const NSManagedObjectID& id,
                                                                              std::optional<NSError>* error) {
    auto o = objectWithID(id);
    // The error is written only when the caller passes a place for it; null is returned either
    // way.
    if (!o && error)
        *error = NSError::make(NSCocoaErrorDomain, 133000,
                               {{NSLocalizedDescriptionKey, "The object does not exist: " + id.URIRepresentation()}});
    return o;
}

// This is shared by the three public fetches. An unknown entity or a plan that fails to compile
// yields an empty list plus the error.
std::vector<NSManagedObjectID> NSManagedObjectContext::fetchIDs(const NSFetchRequest& request,
                                                                std::optional<NSError>* error, bool materializeInto,
                                                                std::vector<std::shared_ptr<NSManagedObject>>* out) {
    const auto* e = entityForName(request.entityName());
    if (!e) {
        if (error) *error = unknownEntity(request.entityName());
        return {};
    }
    std::shared_ptr<detail::FetchPlan> plan;
    if (auto err = detail::FetchPlan::compile(request, *e, &plan)) {
        if (error) *error = err;
        return {};
    }
    // One view serves both the plan and the materializing, so both see the same state. An ID whose
    // object fails to materialize is left out of `out` but stays in the returned list.
    detail::ChainView view(this);
    auto ids = plan->run(view);
    if (materializeInto && out) {
        out->reserve(ids.size());
        for (const auto& id : ids)
            if (auto o = materialize(id, view)) out->push_back(std::move(o));
    }
    return ids;
}

std::vector<std::shared_ptr<NSManagedObject>> NSManagedObjectContext::executeFetchRequest(
    const NSFetchRequest& request, std::optional<NSError>* error) {
    std::vector<std::shared_ptr<NSManagedObject>> out;
    fetchIDs(request, error, true, &out);
    return out;
}

std::size_t NSManagedObjectContext::countForFetchRequest(const NSFetchRequest& request, std::optional<NSError>* error) {
    // The copy without sort descriptors leaves the caller's request untouched. Order does not
    // change a count, and no objects are materialized.
    NSFetchRequest r = request;
    r.setSortDescriptors({});
    return fetchIDs(r, error, false, nullptr).size();
}

std::vector<NSManagedObjectID> NSManagedObjectContext::executeFetchRequestForObjectIDs(const NSFetchRequest& request,
                                                                                       std::optional<NSError>* error) {
    return fetchIDs(request, error, false, nullptr);
}

bool NSManagedObjectContext::hasChanges() const {
    std::lock_guard lock(_mutex);
    // Pending join edits alone also count as changes, even when no object is flagged.
    return _changedCount > 0 || !_pendingJoins.empty();
}

namespace {
template <typename Pred>
std::vector<std::shared_ptr<NSManagedObject>> collect(
    const std::vector<std::unordered_map<NSManagedObjectID, std::shared_ptr<NSManagedObject>>>& changed, Pred pred) {
    std::vector<std::shared_ptr<NSManagedObject>> out;
    for (const auto& m : changed)
        for (const auto& [_, o] : m)
            if (pred(*o)) out.push_back(o);
    // Sorting by `objectID` makes the result independent of the hash maps' iteration order.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->objectID() < b->objectID(); });
    return out;
}
}  // namespace

std::vector<std::shared_ptr<NSManagedObject>> NSManagedObjectContext::insertedObjects() const {
    std::lock_guard lock(_mutex);
    return collect(_changed, [](const NSManagedObject& o) { return o.isInserted(); });
}
std::vector<std::shared_ptr<NSManagedObject>> NSManagedObjectContext::updatedObjects() const {
    std::lock_guard lock(_mutex);
    // `isUpdated` excludes inserted and deleted objects, so each changed object appears in at most
    // one of these three lists.
    return collect(_changed, [](const NSManagedObject& o) { return o.isUpdated(); });
}
std::vector<std::shared_ptr<NSManagedObject>> NSManagedObjectContext::deletedObjects() const {
    std::lock_guard lock(_mutex);
    return collect(_changed, [](const NSManagedObject& o) { return o.isDeleted(); });
}

detail::ChangeSet NSManagedObjectContext::changeSet(bool moveInsertedValues) const {
    detail::ChangeSet cs;
    // Inserts first in key order keeps the file's rows in creation order; the
    // objects are put in order before their changes are made.
    std::vector<std::pair<NSManagedObjectID, NSManagedObject*>> changed;
    changed.reserve(_changedCount);
    // Deleted IDs are appended in map order and carry no values. Only the remaining objects are
    // sorted.
    for (const auto& m : _changed)
        for (const auto& [id, o] : m) {
            if (o->_isDeleted)
                cs.deleted.push_back(id);
            else
                changed.emplace_back(id, o.get());
        }
    std::sort(changed.begin(), changed.end(), [](const auto& a, const auto& b) {
        // Inserted objects come before edited ones, and each group is ordered by ID.
        if (a.second->_isInserted != b.second->_isInserted) return a.second->_isInserted;
        return a.first < b.first;
    });
    cs.changes.reserve(changed.size());
    for (const auto& [id, o] : changed) {
        detail::ObjectChange ch;
        ch.id = id;
        ch.inserted = o->_isInserted;
        if (ch.inserted) {
            // With `moveInsertedValues`, the object's vector is emptied into the change.
            // `commitConfinedSave` puts the values back if the commit fails.
            ch.values = moveInsertedValues ? std::move(o->_values) : o->_values;
        } else {
            // An edited object sends only its flagged slots. For example, slots 2 and 5 flagged
            // give `slots` [2,5] and `values` [v2,v5].
            for (int s = 0; s < id.entity()->slotCount(); ++s) {
                if (!o->_changed[static_cast<std::size_t>(s)]) continue;
                ch.slots.push_back(s);
                ch.values.push_back(o->_values[static_cast<std::size_t>(s)]);
            }
            // An edited object with no flagged slot adds nothing to the change set.
            if (ch.slots.empty()) continue;
        }
        cs.changes.push_back(std::move(ch));
    }
    joinChanges(cs);
    return cs;
}

// By key: the store appends to its join index instead of inserting in the
// middle. Links of objects deleted here go with them.
void NSManagedObjectContext::joinChanges(detail::ChangeSet& cs) const {
    using detail::JoinWord;
    // With no deletions, every join's words are copied whole. Otherwise a word is dropped when its
    // key, taken as an ID of `leftEntity`, or its member, taken as an ID of `rightEntity`, is in
    // the deleted set.
    const std::unordered_set<NSManagedObjectID> deleted(cs.deleted.begin(), cs.deleted.end());
    const auto& joins = _coordinator->managedObjectModel().joins();
    cs.joins.resize(_pendingJoins.joins());
    for (std::size_t j = 0; j < cs.joins.size(); ++j) {
        const auto& words = _pendingJoins.byLeft(static_cast<int>(j)).words();
        auto& out = cs.joins[j];
        if (deleted.empty()) {
            out = words;
            continue;
        }
        const auto* leftEntity = joins[j].right->destination;
        const auto* rightEntity = joins[j].left->destination;
        for (auto w : words)
            if (!deleted.count(NSManagedObjectID(leftEntity, JoinWord::key(w))) &&
                !deleted.count(NSManagedObjectID(rightEntity, JoinWord::member(w))))
                out.push_back(w);
    }
}

void NSManagedObjectContext::clearChangesAfterSave(bool applied) {
    // A default `shared_lock` holds nothing. The coordinator's cache is locked only when rows will
    // be read for their versions.
    std::shared_lock<std::shared_mutex> storeLock;
    if (applied) storeLock = std::shared_lock(_coordinator->cacheMutex());
    for (auto& m : _changed) {
        for (auto& [id, o] : m) {
            // Deleted objects are unregistered and invalidated; they keep their flags.
            if (o->_isDeleted) {
                _registered.erase(id);
                o->_isInvalidated = true;
                continue;
            }
            o->_isInserted = false;
            o->_hasChanges = false;
            o->_changed.clear();
            // After a push to a parent (`applied` false), no store row is read, so the object
            // keeps its old version.
            if (applied)
                if (auto row = _coordinator->row(id)) o->_version = row.version();
        }
        // Saved objects nobody else holds are freed later, off the save's path.
        _savedObjects.emplace_back(std::move(m));
        // Assigning an empty map after the move leaves the slot in a known empty state for the
        // next changes.
        m = {};
    }
    _changedCount = 0;
    _pendingJoins.clear();
}

bool NSManagedObjectContext::commitToStore(detail::ChangeSet& changes, NSManagedObjectContext* origin,
                                           std::optional<NSError>* error) {
    // Called on the root context. The store orders the saves that reach the
    // file; the root's own lock stays free so that reads through it go on
    // while a long save writes.
    detail::ObjectsChanged applied;
    // A failed commit is logged and reported, and the change set is left to the caller.
    if (auto err = _coordinator->commit(changes, &applied)) {
        PLog("NSManagedObjectContext", "Saving to the store failed: {}", err->localizedDescription());
        if (error) *error = err;
        return false;
    }
    if (applied.empty()) return true;
    auto target = _mergeTarget.lock();
    // The saving context is skipped because it already holds these changes. The set moves into a
    // `shared_ptr` so the block can be copied by the dispatch calls.
    if (target && target.get() != origin) {
        std::weak_ptr<NSManagedObjectContext> weak = target;
        auto merge = [weak, applied = std::make_shared<detail::ObjectsChanged>(std::move(applied))]() mutable {
            if (auto t = weak.lock()) t->mergeChangesFromStore(*applied);
            // An import's sets are freed off the merging thread.
            if (applied->inserted.size() > kLargeMerge)
                dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [applied] {});
            // Dropping this reference leaves the queued empty block, when there is one, holding
            // the sets.
            applied.reset();
        };
        // A main-queue target merges on the main queue; any other target merges on its own queue
        // through `performBlock`.
        if (target->_type == NSManagedObjectContextConcurrencyType::MainQueue)
            dispatch_async(dispatch_get_main_queue(), merge);
        else
            target->performBlock(merge);
    }
    return true;
}

bool NSManagedObjectContext::commitConfinedSave(std::optional<NSError>* error) {
    // Inserted values are moved, not copied, into the change set, and the context's `_abandoned`
    // goes along with it.
    auto changes = changeSet(true);
    changes.abandoned = _abandoned;
    if (_parent->commitToStore(changes, this, error)) {
        // The new objects' values live in the store now; the objects go with
        // this context. Only one held elsewhere as well gets empty values
        // back, so that reading it stays safe: doing so for every object would
        // allocate the whole list's values once more.
        for (auto& m : _changed)
            for (auto& [id, o] : m)
                if (o->_isInserted) {
                    // Only an object with a holder besides this map gets empty values, sized to
                    // its slot count so indexed reads stay in range. An 8-slot entity gets 8 empty
                    // values.
                    if (o.use_count() > 1) o->_values.resize(static_cast<std::size_t>(id.entity()->slotCount()));
                    o->_isInvalidated = true;
                }
        return true;
    }
    // Nothing was written: the values go back to their objects.
    for (auto& ch : changes.changes) {
        // Only inserts had their values moved out, so only they need them back, matched by ID.
        if (!ch.inserted) continue;
        auto& m = _changed[static_cast<std::size_t>(ch.id.entity()->index())];
        if (auto it = m.find(ch.id); it != m.end()) it->second->_values = std::move(ch.values);
    }
    return false;
}

void NSManagedObjectContext::applyChildChanges(const detail::ChangeSet& changes) {
    using detail::JoinWord;
    std::lock_guard lock(_mutex);
    for (const auto& ch : changes.changes) {
        // A child's new object becomes an inserted object here, so this context's own save will
        // write it.
        if (ch.inserted) {
            auto obj = NSManagedObject::makeInstance(ch.id.entity()->name());
            obj->_objectID = ch.id;
            obj->_values = ch.values;
            obj->_changed.reset(obj->_values.size());
            obj->_isInserted = true;
            obj->_hasChanges = true;
            obj->_context = weak_from_this();
            obj->_contextRaw = this;
            registerObject(obj);
            if (_changed[static_cast<std::size_t>(ch.id.entity()->index())].emplace(ch.id, obj).second) ++_changedCount;
            markUnprocessed(ch.id, 0);
            continue;
        }
        std::shared_ptr<NSManagedObject> obj;
        {
            // Each view is built for one lookup and dropped, so every lookup comes after the
            // earlier changes were applied.
            detail::ChainView view(this);
            obj = materialize(ch.id, view);
        }
        if (!obj) continue;
        for (std::size_t i = 0; i < ch.slots.size(); ++i) obj->setPrimitiveValue(ch.slots[i], ch.values[i]);
    }
    // Deleted IDs are resolved to this context's instance and go through `deleteObject`. An object
    // this context never saved is removed outright.
    for (const auto& id : changes.deleted) {
        std::shared_ptr<NSManagedObject> obj;
        {
            detail::ChainView view(this);
            obj = materialize(id, view);
        }
        if (obj) deleteObject(obj);
    }
    for (std::size_t j = 0; j < changes.joins.size(); ++j) {
        const auto& desc = _coordinator->managedObjectModel().joins()[j];
        for (auto w : changes.joins[j]) {
            // Each word carries its own add or remove flag. Both ends are reported as updated to
            // the observers.
            _pendingJoins.set(static_cast<int>(j), JoinWord::key(w), JoinWord::member(w), JoinWord::adds(w));
            markUnprocessed(NSManagedObjectID(desc.right->destination, JoinWord::key(w)), 1);
            markUnprocessed(NSManagedObjectID(desc.left->destination, JoinWord::member(w)), 1);
        }
    }
}

void NSManagedObjectContext::pushToParent() {
    // The change set is copied, not moved. The reference capture holds because both paths below
    // finish before this function returns.
    const auto cs = changeSet();
    auto parent = _parent;
    auto apply = [parent, &cs] { parent->applyChildChanges(cs); };
    // A main-queue parent is changed only on the main thread, so a call from another thread waits
    // on the main queue.
    if (parent->_type == NSManagedObjectContextConcurrencyType::MainQueue && !NSThreadIsMainThread())
        dispatch_sync(dispatch_get_main_queue(), apply);
    else
        apply();
}

bool NSManagedObjectContext::save(std::optional<NSError>* error) {
    bool ok = true;
    bool saved = false;
    {
        std::lock_guard lock(_mutex);
        // With nothing to save, this returns success without notifying any observer.
        if (_changedCount == 0 && _pendingJoins.empty()) return true;
        if (!_parent) {
            auto changes = changeSet();
            ok = commitToStore(changes, this, error);
            if (ok) clearChangesAfterSave(true);
        } else if (!_parent->_parent) {
            if (_confinedToOneSave) {
                ok = commitConfinedSave(error);
            } else {
                auto changes = changeSet();
                ok = _parent->commitToStore(changes, this, error);
            }
            if (ok) clearChangesAfterSave(true);
        } else {
            // A deeper context hands its changes to the parent and then clears them without any
            // store read. This path never fails.
            pushToParent();
            clearChangesAfterSave(false);
        }
        saved = ok;
    }
    if (saved) {
        std::vector<std::shared_ptr<NSManagedObjectContext>> observers;
        {
            std::lock_guard lock(_mutex);
            // Observers are copied under the lock and scheduled after it is released.
            for (auto& w : _saveObservers)
                if (auto o = w.lock()) observers.push_back(o);
        }
        for (auto& o : observers) {
            std::weak_ptr<NSManagedObjectContext> weak = o;
            auto refresh = [weak] {
                if (auto t = weak.lock()) t->processPendingChanges();
            };
            if (o->_type == NSManagedObjectContextConcurrencyType::MainQueue)
                dispatch_async(dispatch_get_main_queue(), refresh);
            else
                o->performBlock(refresh);
        }
        // A main-queue context saving on the main thread reports its changes at once rather than
        // queuing them.
        if (_type == NSManagedObjectContextConcurrencyType::MainQueue && NSThreadIsMainThread())
            processPendingChanges();
    }
    return ok;
}

bool NSManagedObjectContext::saveToPersistentStore(std::optional<NSError>* error) {
    if (!save(error)) return false;
    // Ancestors are saved in turn up to, but not including, the root. For a chain A (root) ← B ←
    // C, `C.save` pushes into B, then B is saved, which commits to the store through A. The loop
    // stops at A, which has no parent.
    for (auto c = _parent; c && c->_parent; c = c->_parent) {
        bool ok = true;
        // The reference capture holds because `dispatch_sync` waits for `step` to finish.
        auto step = [&] { ok = c->save(error); };
        if (c->_type == NSManagedObjectContextConcurrencyType::MainQueue && !NSThreadIsMainThread())
            dispatch_sync(dispatch_get_main_queue(), step);
        else
            step();
        if (!ok) return false;
    }
    return true;
}

void NSManagedObjectContext::rollback() {
    std::lock_guard lock(_mutex);
    // The objects are copied out first, so they stay alive after the maps are cleared below.
    std::vector<std::shared_ptr<NSManagedObject>> objects;
    for (auto& m : _changed)
        for (auto& [_, o] : m) objects.push_back(o);
    for (auto& o : objects) {
        if (o->_isInserted) {
            _registered.erase(o->_objectID);
            o->_isInvalidated = true;
        }
        o->_isDeleted = false;
        o->_isInserted = false;
        o->_hasChanges = false;
        o->_changed.clear();
        // Every rolled-back object is reported as an update, inserted ones included.
        markUnprocessed(o->_objectID, 1);
    }
    for (auto& m : _changed) m.clear();
    _changedCount = 0;
    _pendingJoins.clear();
    detail::ChainView view(this);
    for (auto& o : objects) {
        if (o->_isInvalidated) continue;
        if (auto v = view.values(o->_objectID)) v.copyTo(o->_values);
        // A version of 0 makes the next `materialize` of a clean object decode its row again,
        // unless the row's version is also 0.
        o->_version = 0;
    }
}

void NSManagedObjectContext::refreshObject(const std::shared_ptr<NSManagedObject>& object, bool mergeChanges) {
    if (!object || object->_contextRaw != this) return;
    std::lock_guard lock(_mutex);
    // Without `mergeChanges`, the edits of a saved object are discarded; an inserted object keeps
    // its own.
    if (!mergeChanges && object->_hasChanges && !object->_isInserted) {
        forgetChanged(object->_objectID);
        object->_hasChanges = false;
        object->_isDeleted = false;
        object->_changed.clear();
    }
    detail::ChainView parents(this, false);
    detail::RowValues v = parents.chain.empty() ? detail::RowValues() : parents.values(object->_objectID);
    if (!v) v = parents.store->row(object->_objectID);
    // If neither the parents nor the store have the object, its values stay as they are.
    if (!v) return;
    for (std::size_t s = 0; s < object->_values.size(); ++s)
        if (!object->_changed[s]) object->_values[s] = v.at(static_cast<int>(s), parents.scratch);
}

void NSManagedObjectContext::performBlock(std::function<void()> block) {
    // A main-queue block runs on the main queue without taking `_mutex`.
    if (_type == NSManagedObjectContextConcurrencyType::MainQueue) {
        dispatch_async(dispatch_get_main_queue(), std::move(block));
        return;
    }
    {
        std::lock_guard lock(_mutex);
        // The serial queue is created lazily, under the lock, the first time a block is submitted.
        if (!_queue) _queue = dispatch_queue_create("NSManagedObjectContext.private");
    }
    // The strong capture keeps the context alive until the block has run. The block runs holding
    // the context's mutex.
    auto self = shared_from_this();
    dispatch_async(_queue, [self, block = std::move(block)] {
        std::lock_guard lock(self->_mutex);
        block();
    });
}

void NSManagedObjectContext::performBlockAndWait(const std::function<void()>& block) {
    // The block runs on the caller's thread under the lock; no queue is involved.
    std::lock_guard lock(_mutex);
    block();
}

void NSManagedObjectContext::addObserver(std::weak_ptr<detail::ContextObserver> observer) {
    std::lock_guard lock(_mutex);
    // Expired observers are pruned on each add. Duplicate observers are not checked for.
    _observers.erase(std::remove_if(_observers.begin(), _observers.end(), [](const auto& w) { return w.expired(); }),
                     _observers.end());
    _observers.push_back(std::move(observer));
}

void NSManagedObjectContext::addSaveObserver(std::weak_ptr<NSManagedObjectContext> observer) {
    std::lock_guard lock(_mutex);
    // Expired entries are not pruned here; `save` skips them when collecting observers.
    _saveObservers.push_back(std::move(observer));
}

void NSManagedObjectContext::processPendingChanges() {
    detail::ObjectsChanged changes;
    std::vector<std::shared_ptr<detail::ContextObserver>> observers;
    {
        std::lock_guard lock(_mutex);
        _processScheduled = false;
        // Taking the set out under the lock means changes that arrive during the callbacks wait
        // for the next round. Clearing `_processScheduled` lets the next `markUnprocessed`
        // schedule again.
        std::swap(changes, _unprocessed);
        for (auto& w : _observers)
            if (auto o = w.lock()) observers.push_back(o);
    }
    if (changes.empty()) return;
    // Callbacks run without `_mutex`, with their observers held strongly for the duration.
    for (auto& o : observers) o->contextObjectsDidChange(changes);
}

void NSManagedObjectContext::mergeChangesFromStore(const detail::ObjectsChanged& changes) {
    {
        std::lock_guard lock(_mutex);
        // The context's own lock is taken before the coordinator's shared cache lock.
        std::shared_lock storeLock(_coordinator->cacheMutex());
        auto refresh = [&](const NSManagedObjectID& id, const std::weak_ptr<NSManagedObject>& registered) {
            auto o = registered.lock();
            if (!o) return;
            auto row = _coordinator->row(id);
            if (!row) return;
            for (std::size_t s = 0; s < row.slotCount(); ++s)
                if (!o->_changed[s]) row.read(static_cast<int>(s), o->_values[s]);
            o->_version = row.version();
        };
        // From the smaller side: an import inserts far more rows than this
        // context has objects.
        auto refreshAll = [&](const std::unordered_set<NSManagedObjectID>& ids) {
            // For example, 100000 inserted IDs against 500 registered objects walk the 500
            // registered ones instead.
            if (ids.size() <= _registered.size()) {
                for (const auto& id : ids)
                    if (auto it = _registered.find(id); it != _registered.end()) refresh(id, it->second);
            } else {
                for (const auto& [id, registered] : _registered)
                    if (ids.count(id)) refresh(id, registered);
            }
        };
        refreshAll(changes.updated);
        refreshAll(changes.inserted);
        for (const auto& id : changes.deleted) {
            auto it = _registered.find(id);
            if (it == _registered.end()) continue;
            if (auto o = it->second.lock()) o->_isInvalidated = true;
            // A deleted object also leaves this context's changes, so it will not be saved again.
            forgetChanged(id);
        }
        // Changes are queued for reporting only when there is an observer to read them.
        if (!_observers.empty()) _unprocessed.add(changes);
    }
    // The deleted objects stay registered while the controllers report them:
    // a list that had not built one yet reports the object with its values.
    processPendingChanges();
    // The lock is taken again because `processPendingChanges` needs it released. Entries that are
    // dead or invalidated are removed only after the observers have been told.
    std::lock_guard lock(_mutex);
    for (const auto& id : changes.deleted)
        if (auto it = _registered.find(id); it != _registered.end()) {
            auto o = it->second.lock();
            if (!o || o->_isInvalidated) _registered.erase(it);
        }
}

void NSManagedObjectContext::objectDidChange(NSManagedObject& object, int slot) {
    // No lock is taken here. The first change puts the object into `_changed` with a strong
    // reference, which needs the object to be owned by a `shared_ptr`.
    object._changed.set(static_cast<std::size_t>(slot));
    // An object with changes is already among the changed ones.
    if (!object._hasChanges) {
        object._hasChanges = true;
        auto& m = _changed[static_cast<std::size_t>(object._objectID.entity()->index())];
        if (m.emplace(object._objectID, object.shared_from_this()).second) ++_changedCount;
    }
    // A change to a not-yet-saved object is reported as an insert.
    markUnprocessed(object._objectID, object._isInserted ? 0 : 1);
}

std::vector<std::shared_ptr<NSManagedObject>> NSManagedObjectContext::objectsForToMany(
    const NSManagedObject& owner, const NSRelationshipDescription& rel) {
    detail::ChainView view(this);
    std::vector<std::shared_ptr<NSManagedObject>> out;
    // Keys from the view are turned into objects of the destination entity. A key whose object is
    // gone is skipped.
    for (auto pk : view.toMany(owner._objectID, rel))
        if (auto o = materialize(NSManagedObjectID(rel.destination, pk), view)) out.push_back(std::move(o));
    return out;
}

void NSManagedObjectContext::changeToMany(NSManagedObject& owner, const NSRelationshipDescription& rel,
                                          const std::shared_ptr<NSManagedObject>& object, bool add) {
    // A null object or one of another entity is ignored, and an object of another context is
    // resolved to this context's instance.
    if (!object || object->_objectID.entity() != rel.destination) return;
    std::lock_guard lock(_mutex);
    auto mine = object->_contextRaw == this ? object : objectWithID(object->_objectID);
    if (!mine) return;
    if (rel.isManyToMany()) {
        // `joinIsLeft` decides which side's key goes left. With `joinIsLeft`, owner key 7 and
        // member key 12 become `set(joinIndex, 7, 12, add)`.
        auto left = rel.joinIsLeft ? owner._objectID.primaryKey() : mine->_objectID.primaryKey();
        auto right = rel.joinIsLeft ? mine->_objectID.primaryKey() : owner._objectID.primaryKey();
        _pendingJoins.set(rel.joinIndex, left, right, add);
        markUnprocessed(owner._objectID, owner._isInserted ? 0 : 1);
        markUnprocessed(mine->_objectID, mine->_isInserted ? 0 : 1);
        return;
    }
    // Any other to-many relationship is held as the inverse to-one slot on the member.
    int slot = rel.inverse->slot;
    if (add) {
        mine->setPrimitiveValue(slot, owner._objectID);
    } else if (auto* ref = std::get_if<NSManagedObjectID>(&mine->_values[static_cast<std::size_t>(slot)]);
               ref && *ref == owner._objectID) {
        mine->setPrimitiveValue(slot, NSPropertyValue{});
    }
}
