#pragma once
// A scratch pad of objects over the store. The root context owns the store
// coordinator and writes to the file; a child context reads through its
// parents and its save moves its changes into its parent. A fetch sees the
// context's own unsaved inserts, changes and deletions and those of its
// parents. A save writes only what changed, attribute by attribute.
//
// Threads: a main-queue context is used on the main thread; a private-queue
// context on whichever thread runs its blocks (performBlock / performBlockAndWait).
// Each context guards its state with one lock, so a child on a worker thread can
// read through a parent that the main thread owns.
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Foundation/Dispatch.h"
#include "NSFetchRequest.h"
#include "NSManagedObject.h"
#include "NSPersistentStoreCoordinator.h"
#include "PendingJoins.h"
#include "StoreTypes.h"

struct NSError;

enum class NSManagedObjectContextConcurrencyType { PrivateQueue, MainQueue };

namespace detail {
class ContextObserver {
public:
    virtual ~ContextObserver() = default;
    // On the context's thread, after objects of the context changed.
    virtual void contextObjectsDidChange(const ObjectsChanged& changes) = 0;
};
struct ChainView;
class FetchPlan;
}  // namespace detail

class NSManagedObjectContext : public std::enable_shared_from_this<NSManagedObjectContext> {
public:
    // A root context over a coordinator.
    static std::shared_ptr<NSManagedObjectContext> contextWithCoordinator(
        NSManagedObjectContextConcurrencyType type, std::shared_ptr<NSPersistentStoreCoordinator> coordinator);
    // A child of a context.
    static std::shared_ptr<NSManagedObjectContext> contextWithParent(NSManagedObjectContextConcurrencyType type,
                                                                     std::shared_ptr<NSManagedObjectContext> parent);
    ~NSManagedObjectContext();
    NSManagedObjectContext(const NSManagedObjectContext&) = delete;
    NSManagedObjectContext& operator=(const NSManagedObjectContext&) = delete;

    NSManagedObjectContextConcurrencyType concurrencyType() const { return _type; }
    const std::shared_ptr<NSManagedObjectContext>& parentContext() const { return _parent; }
    const std::shared_ptr<NSPersistentStoreCoordinator>& persistentStoreCoordinator() const { return _coordinator; }
    const NSEntityDescription* entityForName(const std::string& name) const;
    void setName(std::string name) { _name = std::move(name); }
    // For a private context that one thread uses for one save and then drops:
    // its objects change without locking, and its save moves new objects'
    // values into the store instead of copying them (those objects are left
    // without values, invalidated). Set before the context has objects. Once
    // `abandoned` (when given) turns true, its save writes nothing and fails.
    void setConfinedToOneSave(const std::atomic<bool>* abandoned = nullptr) {
        _confinedToOneSave = true;
        _abandoned = abandoned;
    }
    const std::string& name() const { return _name; }

    std::shared_ptr<NSManagedObject> insertNewObjectForEntityForName(const std::string& entityName);
    void deleteObject(const std::shared_ptr<NSManagedObject>& object);
    // This context's instance of an object, or null when the object does not exist.
    std::shared_ptr<NSManagedObject> objectWithID(const NSManagedObjectID& id);
    std::shared_ptr<NSManagedObject> existingObjectWithID(const NSManagedObjectID& id, std::optional<NSError>* error);

    std::vector<std::shared_ptr<NSManagedObject>> executeFetchRequest(const NSFetchRequest& request,
                                                                      std::optional<NSError>* error = nullptr);
    std::size_t countForFetchRequest(const NSFetchRequest& request, std::optional<NSError>* error = nullptr);
    std::vector<NSManagedObjectID> executeFetchRequestForObjectIDs(const NSFetchRequest& request,
                                                                   std::optional<NSError>* error = nullptr);

    bool hasChanges() const;
    std::vector<std::shared_ptr<NSManagedObject>> insertedObjects() const;
    std::vector<std::shared_ptr<NSManagedObject>> updatedObjects() const;
    std::vector<std::shared_ptr<NSManagedObject>> deletedObjects() const;

    // Root context: writes the changes to the file. Child: moves them into the
    // parent. On failure the changes stay in this context and error is set.
    [[nodiscard]] bool save(std::optional<NSError>* error = nullptr);
    // Saves this context and every parent up to the file.
    [[nodiscard]] bool saveToPersistentStore(std::optional<NSError>* error = nullptr);
    // Drops every unsaved change.
    void rollback();
    // Reloads an object from the store; keeps its unsaved changes when mergeChanges.
    void refreshObject(const std::shared_ptr<NSManagedObject>& object, bool mergeChanges);

    // Runs the block on the context's queue (main queue for a main-queue context).
    void performBlock(std::function<void()> block);
    // Runs the block on the calling thread holding the context's lock.
    void performBlockAndWait(const std::function<void()>& block);

    // Tells the controllers on this context what changed since the last call.
    void processPendingChanges();
    // Applies what a store save by another context changed: refreshes objects,
    // forgets deleted ones, tells the controllers. Main thread for the main context.
    void mergeChangesFromStore(const detail::ObjectsChanged& changes);
    // After each save of the root context, `target` merges it (on its queue).
    void setMergeTarget(std::weak_ptr<NSManagedObjectContext> target) { _mergeTarget = std::move(target); }
    // After each save of this context, `observer` refreshes from the store and reports.
    void addSaveObserver(std::weak_ptr<NSManagedObjectContext> observer);

    // ---- for the framework ----
    void addObserver(std::weak_ptr<detail::ContextObserver> observer);
    std::recursive_mutex& mutex() const { return _mutex; }
    void objectDidChange(NSManagedObject& object, int slot);
    std::vector<std::shared_ptr<NSManagedObject>> objectsForToMany(const NSManagedObject& owner,
                                                                   const NSRelationshipDescription& rel);
    void changeToMany(NSManagedObject& owner, const NSRelationshipDescription& rel,
                      const std::shared_ptr<NSManagedObject>& object, bool add);

private:
    friend struct detail::ChainView;
    friend class detail::FetchPlan;
    NSManagedObjectContext(NSManagedObjectContextConcurrencyType type);

    std::shared_ptr<NSManagedObject> materialize(const NSManagedObjectID& id, const detail::ChainView& view);
    void registerObject(const std::shared_ptr<NSManagedObject>& object);
    detail::ChangeSet changeSet(bool moveInsertedValues = false) const;
    void joinChanges(detail::ChangeSet& changes) const;
    void clearChangesAfterSave(bool storeVersions);
    bool commitToStore(detail::ChangeSet& changes, NSManagedObjectContext* origin, std::optional<NSError>* error);
    bool commitConfinedSave(std::optional<NSError>* error);
    void pushToParent();
    void applyChildChanges(const detail::ChangeSet& changes);
    void forgetChanged(const NSManagedObjectID& id);
    void releaseSavedObjects();
    void markUnprocessed(const NSManagedObjectID& id, int kind);
    std::vector<NSManagedObjectID> fetchIDs(const NSFetchRequest& request, std::optional<NSError>* error,
                                            bool materializeInto, std::vector<std::shared_ptr<NSManagedObject>>* out);

    NSManagedObjectContextConcurrencyType _type;
    std::shared_ptr<NSManagedObjectContext> _parent;
    std::shared_ptr<NSPersistentStoreCoordinator> _coordinator;
    std::string _name;
    bool _confinedToOneSave = false;
    const std::atomic<bool>* _abandoned = nullptr;
    mutable std::recursive_mutex _mutex;
    std::unordered_map<NSManagedObjectID, std::weak_ptr<NSManagedObject>> _registered;
    // Inserted, updated and deleted objects by entity, held strongly until saved.
    std::vector<std::unordered_map<NSManagedObjectID, std::shared_ptr<NSManagedObject>>> _changed;
    std::size_t _changedCount = 0;
    std::vector<std::unordered_map<NSManagedObjectID, std::shared_ptr<NSManagedObject>>> _savedObjects;
    std::size_t _registrationsSinceSweep = 0;
    // Many-to-many changes, each pair's last one an addition or a removal;
    // settled when read, which changes only their order.
    mutable detail::PendingJoins _pendingJoins;
    detail::ObjectsChanged _unprocessed;
    bool _processScheduled = false;
    std::vector<std::weak_ptr<detail::ContextObserver>> _observers;
    std::weak_ptr<NSManagedObjectContext> _mergeTarget;
    std::vector<std::weak_ptr<NSManagedObjectContext>> _saveObservers;
    dispatch_queue_t _queue;
};
