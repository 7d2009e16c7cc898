#pragma once
// Keeps the result of a fetch request on a context up to date, in sections,
// and tells its delegate what changed whenever objects of the context change
// (own edits, child saves, merges of store saves). Changed objects of the
// fetched entity are taken out and put back in their places by the sort
// order; the fetch runs again only at performFetch, for a request with a
// limit or an offset, when a related object changed (it may move any listed
// one), or while sections interleave in the sort order. Either way the
// delegate hears the same report.
//
// With a fetch batch size the fetch keeps the matches' keys and sort values
// only; each object is built when its batch of that many is first touched,
// so a list that shows a screenful of a large result builds a screenful.
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/NSIndexPath.h"
#include "NSManagedObjectContext.h"

enum class NSFetchedResultsChangeType { Insert = 1, Delete = 2, Move = 3, Update = 4 };

namespace detail {
// A fetch's objects in order: the row key of each, and its object once built.
struct FaultingObjects {
    std::shared_ptr<NSManagedObjectContext> context;
    const NSEntityDescription* entity = nullptr;
    std::size_t batchSize = 0;  // 0: every object was built by the fetch
    std::vector<std::int64_t> pks;
    std::vector<std::shared_ptr<NSManagedObject>> objects;  // null until its batch is touched

    // The object at i, building its batch first. A row gone from the store
    // answers an invalidated object with its identity and no values.
    const std::shared_ptr<NSManagedObject>& at(std::size_t i);
    // The objects [begin, end) of another list, in a list of their own.
    static std::shared_ptr<FaultingObjects> slice(const FaultingObjects& from, std::size_t begin, std::size_t end);
};
}  // namespace detail

// A run of a fetch's objects, read like a vector of them. Each element is
// built when first read (a batch at a time); it holds the list as it was
// when taken, as a copied array would.
class NSFetchedObjects {
public:
    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::shared_ptr<NSManagedObject>;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;
        const_iterator() = default;
        reference operator*() const { return _list->at(_i); }
        pointer operator->() const { return &_list->at(_i); }
        reference operator[](difference_type n) const { return _list->at(_i + static_cast<std::size_t>(n)); }
        const_iterator& operator++() { return ++_i, *this; }
        const_iterator operator++(int) { return {_list, _i++}; }
        const_iterator& operator--() { return --_i, *this; }
        const_iterator operator--(int) { return {_list, _i--}; }
        const_iterator& operator+=(difference_type n) { return _i += static_cast<std::size_t>(n), *this; }
        const_iterator& operator-=(difference_type n) { return _i -= static_cast<std::size_t>(n), *this; }
        const_iterator operator+(difference_type n) const { return {_list, _i + static_cast<std::size_t>(n)}; }
        const_iterator operator-(difference_type n) const { return {_list, _i - static_cast<std::size_t>(n)}; }
        friend const_iterator operator+(difference_type n, const const_iterator& it) { return it + n; }
        difference_type operator-(const const_iterator& o) const {
            return static_cast<difference_type>(_i) - static_cast<difference_type>(o._i);
        }
        bool operator==(const const_iterator& o) const { return _i == o._i; }
        auto operator<=>(const const_iterator& o) const { return _i <=> o._i; }

    private:
        friend class NSFetchedObjects;
        const_iterator(detail::FaultingObjects* list, std::size_t i) : _list(list), _i(i) {}
        detail::FaultingObjects* _list = nullptr;
        std::size_t _i = 0;
    };
    using value_type = std::shared_ptr<NSManagedObject>;
    using iterator = const_iterator;

    NSFetchedObjects() = default;
    std::size_t size() const { return _end - _begin; }
    bool empty() const { return _end == _begin; }
    const std::shared_ptr<NSManagedObject>& operator[](std::size_t i) const { return _list->at(_begin + i); }
    const std::shared_ptr<NSManagedObject>& front() const { return (*this)[0]; }
    const std::shared_ptr<NSManagedObject>& back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return {_list.get(), _begin}; }
    const_iterator end() const { return {_list.get(), _end}; }
    // Every object, built now.
    std::vector<std::shared_ptr<NSManagedObject>> toVector() const { return {begin(), end()}; }

private:
    friend class NSFetchedResultsController;
    friend class NSFetchedResultsSectionInfo;
    NSFetchedObjects(std::shared_ptr<detail::FaultingObjects> list, std::size_t begin, std::size_t end)
        : _list(std::move(list)), _begin(begin), _end(end) {}
    std::shared_ptr<detail::FaultingObjects> _list;
    std::size_t _begin = 0, _end = 0;
};

class NSFetchedResultsSectionInfo {
public:
    const std::string& name() const { return _name; }
    std::optional<std::string> indexTitle() const {
        if (_name.empty()) return std::nullopt;
        return _name.substr(0, 1);
    }
    std::size_t numberOfObjects() const { return _end - _begin; }
    NSFetchedObjects objects() const { return NSFetchedObjects(_all, _begin, _end); }

private:
    friend class NSFetchedResultsController;
    std::string _name;
    std::shared_ptr<detail::FaultingObjects> _all;
    std::size_t _begin = 0, _end = 0;
};

class NSFetchedResultsController;
namespace detail {
class FetchPlan;
struct NarrowRows;
struct KeptSortValues;
}  // namespace detail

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

    NSFetchedObjects fetchedObjects() const { return NSFetchedObjects(_objects, 0, _objects->pks.size()); }
    const std::vector<NSFetchedResultsSectionInfo>& sections() const { return _sections; }
    // Null when the path is outside the results.
    std::shared_ptr<NSManagedObject> objectAtIndexPath(const NSIndexPath& indexPath) const;
    std::optional<NSIndexPath> indexPathForObject(const std::shared_ptr<NSManagedObject>& object) const;

    void contextObjectsDidChange(const detail::ObjectsChanged& changes) override;

private:
    using Objects = detail::FaultingObjects;
    struct Report;
    NSFetchedResultsController() = default;
    bool refetch(std::optional<NSError>* error);
    // Whether any change concerns the results; onlyFetched: all of them are of the fetched entity.
    bool concerns(const detail::ObjectsChanged& changes, bool* onlyFetched) const;
    void collectEntities();
    // The objects in order with their sort values (or where the fetch kept
    // them), in sections starting at the given offsets.
    void setResults(std::shared_ptr<Objects> objects, std::vector<NSPropertyValue> sortValues,
                    std::shared_ptr<const detail::KeptSortValues> kept,
                    std::vector<std::pair<std::string, std::size_t>> sectionStarts);
    // The listed objects' sort values in _sortValues, read from where the fetch kept them.
    void readKeptSortValues();
    void setSections(std::vector<std::pair<std::string, std::size_t>> sectionStarts);
    // Puts the changed objects in their places; false (nothing changed) when
    // the sections would interleave, which a new fetch must settle.
    bool applyInPlace(const detail::ObjectsChanged& changes, Report& report);
    // The steps of applyInPlace.
    struct Arrival;
    using Left = std::vector<std::pair<std::shared_ptr<NSManagedObject>, NSIndexPath>>;
    // The listed objects' places that the changes touch; `touched` gets the
    // touched objects of the fetched entity.
    std::vector<std::size_t> leavingRows(const detail::ObjectsChanged& changes,
                                         std::vector<NSManagedObjectID>& touched) const;
    // The touched objects that the fetch lists now, with their sort values.
    std::vector<Arrival> probeArrivals(const std::vector<NSManagedObjectID>& ids) const;
    void placeArrivals(std::vector<Arrival>& arrivals, const std::vector<std::size_t>& leaving) const;
    bool sectionRuns(const std::vector<std::size_t>& leaving, std::vector<Arrival>& arrivals,
                     std::vector<std::pair<std::string, std::size_t>>& starts) const;
    Left reportLeaving(const std::vector<std::size_t>& leaving,
                       const std::vector<std::pair<std::string, std::size_t>>& starts, Report& report) const;
    void moveInPlace(const std::vector<std::size_t>& leaving, std::vector<Arrival>& arrivals);
    void reportArrivals(const detail::ObjectsChanged& changes, const Left& left, const std::vector<Arrival>& arrivals,
                        Report& report) const;
    bool refetchAndCompare(const detail::ObjectsChanged& changes, Report& report);

    NSFetchRequest _request{""};
    std::shared_ptr<NSManagedObjectContext> _context;
    std::optional<std::string> _sectionNameKeyPath;
    std::optional<std::string> _cacheName;
    std::weak_ptr<NSFetchedResultsControllerDelegate> _delegate;
    std::shared_ptr<Objects> _objects = std::make_shared<Objects>();
    std::vector<NSFetchedResultsSectionInfo> _sections;
    std::vector<const NSEntityDescription*> _entities;  // the fetched one first
    bool _observing = false;
    std::shared_ptr<detail::FetchPlan> _plan;
    std::shared_ptr<detail::NarrowRows> _narrow;  // what the next search reads, for a batched list
    std::vector<NSPropertyValue> _sortValues;     // each listed object's, in order
    // Where the fetch left the sort values, read only when changes must be
    // placed among them; _sortValues is empty meanwhile.
    std::shared_ptr<const detail::KeptSortValues> _keptSortValues;
    bool _inPlace = false;  // changes can be put in their places
};
