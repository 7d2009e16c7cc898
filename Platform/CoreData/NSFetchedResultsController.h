#pragma once
// Keeps the result of a fetch request on a context up to date, in sections,
// and tells its delegate what changed whenever objects of the context change
// (own edits, child saves, merges of store saves). Changed objects of the
// fetched entity are taken out and put back in their places by the sort
// order; the fetch runs again only at performFetch, for a request with a
// limit or an offset, when a related object changed (it may move any listed
// one), or while sections interleave in the sort order. Either way the
// delegate hears the same report.
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/NSIndexPath.h"
#include "NSManagedObjectContext.h"

enum class NSFetchedResultsChangeType { Insert = 1, Delete = 2, Move = 3, Update = 4 };

class NSFetchedResultsSectionInfo {
public:
    const std::string& name() const { return _name; }
    std::optional<std::string> indexTitle() const {
        if (_name.empty()) return std::nullopt;
        return _name.substr(0, 1);
    }
    std::size_t numberOfObjects() const { return _end - _begin; }
    std::span<const std::shared_ptr<NSManagedObject>> objects() const {
        return std::span<const std::shared_ptr<NSManagedObject>>(_all->data() + _begin, _end - _begin);
    }

private:
    friend class NSFetchedResultsController;
    std::string _name;
    std::shared_ptr<const std::vector<std::shared_ptr<NSManagedObject>>> _all;
    std::size_t _begin = 0, _end = 0;
};

class NSFetchedResultsController;
namespace detail {
class FetchPlan;
}

class NSFetchedResultsControllerDelegate {
public:
    virtual ~NSFetchedResultsControllerDelegate() = default;
    virtual void controllerWillChangeContent(NSFetchedResultsController&) {}
    virtual void controllerDidChangeObject(NSFetchedResultsController&,
                                           const std::shared_ptr<NSManagedObject>& /*object*/,
                                           std::optional<NSIndexPath> /*indexPath*/, NSFetchedResultsChangeType,
                                           std::optional<NSIndexPath> /*newIndexPath*/) {}
    virtual void controllerDidChangeSection(NSFetchedResultsController&, const NSFetchedResultsSectionInfo&,
                                            std::size_t /*sectionIndex*/, NSFetchedResultsChangeType) {}
    virtual void controllerDidChangeContent(NSFetchedResultsController&) {}
};

class NSFetchedResultsController : public detail::ContextObserver,
                                   public std::enable_shared_from_this<NSFetchedResultsController> {
public:
    // sectionNameKeyPath: objects with the same value form one section (sort by it first).
    static std::shared_ptr<NSFetchedResultsController> controller(NSFetchRequest request,
                                                                  std::shared_ptr<NSManagedObjectContext> context,
                                                                  std::optional<std::string> sectionNameKeyPath,
                                                                  std::optional<std::string> cacheName = std::nullopt);

    const NSFetchRequest& fetchRequest() const { return _request; }
    // Changing the request takes effect at the next performFetch.
    NSFetchRequest& mutableFetchRequest() { return _request; }
    const std::shared_ptr<NSManagedObjectContext>& managedObjectContext() const { return _context; }
    const std::optional<std::string>& sectionNameKeyPath() const { return _sectionNameKeyPath; }
    const std::optional<std::string>& cacheName() const { return _cacheName; }

    void setDelegate(std::weak_ptr<NSFetchedResultsControllerDelegate> delegate) { _delegate = std::move(delegate); }
    std::shared_ptr<NSFetchedResultsControllerDelegate> delegate() const { return _delegate.lock(); }

    // Runs the fetch; on failure keeps no objects and sets error.
    bool performFetch(std::optional<NSError>* error = nullptr);

    const std::vector<std::shared_ptr<NSManagedObject>>& fetchedObjects() const { return *_objects; }
    const std::vector<NSFetchedResultsSectionInfo>& sections() const { return _sections; }
    // Null when the path is outside the results.
    std::shared_ptr<NSManagedObject> objectAtIndexPath(const NSIndexPath& indexPath) const;
    std::optional<NSIndexPath> indexPathForObject(const std::shared_ptr<NSManagedObject>& object) const;

    void contextObjectsDidChange(const detail::ObjectsChanged& changes) override;

private:
    using Objects = std::vector<std::shared_ptr<NSManagedObject>>;
    struct Report;
    NSFetchedResultsController() = default;
    bool refetch(std::optional<NSError>* error);
    // Whether any change concerns the results; onlyFetched: all of them are of the fetched entity.
    bool concerns(const detail::ObjectsChanged& changes, bool* onlyFetched) const;
    void collectEntities();
    // The objects in order with their sort values, in sections starting at the given offsets.
    void setResults(std::shared_ptr<Objects> objects, std::vector<NSPropertyValue> sortValues,
                    std::vector<std::pair<std::string, std::size_t>> sectionStarts);
    void setSections(std::vector<std::pair<std::string, std::size_t>> sectionStarts);
    // Puts the changed objects in their places; false (nothing changed) when
    // the sections would interleave, which a new fetch must settle.
    bool applyInPlace(const detail::ObjectsChanged& changes, Report& report);
    bool refetchAndCompare(const detail::ObjectsChanged& changes, Report& report);

    NSFetchRequest _request{""};
    std::shared_ptr<NSManagedObjectContext> _context;
    std::optional<std::string> _sectionNameKeyPath;
    std::optional<std::string> _cacheName;
    std::weak_ptr<NSFetchedResultsControllerDelegate> _delegate;
    std::shared_ptr<std::vector<std::shared_ptr<NSManagedObject>>> _objects =
        std::make_shared<std::vector<std::shared_ptr<NSManagedObject>>>();
    std::vector<NSFetchedResultsSectionInfo> _sections;
    std::vector<const NSEntityDescription*> _entities;  // the fetched one first
    bool _observing = false;
    std::shared_ptr<detail::FetchPlan> _plan;
    std::vector<NSPropertyValue> _sortValues;  // each listed object's, in order
    std::vector<std::int64_t> _pks;            // each listed object's primary key, in order
    bool _inPlace = false;                     // changes can be put in their places
};
