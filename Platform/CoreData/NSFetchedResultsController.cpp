/*
 * Keeps an ordered, optionally sectioned list of one entity's objects read from a context, and
 * tells a delegate how that list changed after each change the context reports. performFetch
 * collects the entities that can affect the results, registers the controller as an observer of
 * its context, and calls refetch, which compiles a FetchPlan, fetches keys and sort values, and
 * groups rows into sections. FaultingObjects holds the list as keys plus objects built lazily by
 * batch; the controller and every section info share it. On a change, contextObjectsDidChange
 * either patches the list in place (leavingRows, probeArrivals, placeArrivals, sectionRuns,
 * reportLeaving, moveInPlace, reportArrivals, in that order) or fetches again and compares by key,
 * collecting the result in a Report that is then delivered to the delegate.
 */
#include "NSFetchedResultsController.h"

#include <algorithm>
#include <bitset>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "FetchEngine.h"
#include "Foundation/NSError.h"

// Only stores the request, context and keys; nothing is fetched or observed until performFetch is
// called.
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

// The helper takes section first, but indexPathForRow takes the row first, hence the swapped
// arguments.
NSIndexPath pathOf(std::size_t section, std::size_t row) {
    return NSIndexPath::indexPathForRow(static_cast<long>(row), static_cast<long>(section));
}

// A nil value and an empty string both give "", so they share one section; any alternative not
// listed goes by its URIRepresentation.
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

namespace detail {

// Builds the object at i on first read, together with every unbuilt object of its batch. With
// batchSize 20 and i 47, the batch is [40, 60) cut at the list's end, and only its null slots are
// faulted, in one call. A batch size of 0 counts as 1.
const std::shared_ptr<NSManagedObject>& FaultingObjects::at(std::size_t i) {
    auto& object = objects[i];
    // A built object, or a list with no context or entity to build from, is returned as it stands,
    // which can be null.
    if (object || !context || !entity) return object;
    // The whole batch around it, as far as it is not built yet.
    const std::size_t n = std::max<std::size_t>(batchSize, 1);
    const std::size_t begin = i / n * n, end = std::min(pks.size(), begin + n);
    std::vector<std::size_t> at;
    std::vector<std::int64_t> keys;
    for (std::size_t j = begin; j < end; ++j)
        if (!objects[j]) {
            at.push_back(j);
            keys.push_back(pks[j]);
        }
    std::vector<std::shared_ptr<NSManagedObject>> built(keys.size());
    // fault fills built in the order of keys, so at[k] puts each object back in its own slot.
    FetchPlan::fault(*context, *entity, keys.data(), keys.size(), built.data());
    for (std::size_t k = 0; k < at.size(); ++k) objects[at[k]] = std::move(built[k]);
    return object;
}

// Copies the keys and whatever objects are already built in [begin, end); sharing context, entity
// and batch size lets the copy still build the rest on demand after the source list has changed.
std::shared_ptr<FaultingObjects> FaultingObjects::slice(const FaultingObjects& from, std::size_t begin,
                                                        std::size_t end) {
    auto out = std::make_shared<FaultingObjects>();
    out->context = from.context;
    out->entity = from.entity;
    out->batchSize = from.batchSize;
    out->pks.assign(from.pks.begin() + static_cast<long>(begin), from.pks.begin() + static_cast<long>(end));
    out->objects.assign(from.objects.begin() + static_cast<long>(begin), from.objects.begin() + static_cast<long>(end));
    return out;
}

}  // namespace detail

struct NSFetchedResultsController::Report {
    struct ObjectChange {
        std::shared_ptr<NSManagedObject> object;
        std::optional<NSIndexPath> from, to;
        NSFetchedResultsChangeType type;
    };
    // The sections before the change, for those reported deleted.
    std::vector<NSFetchedResultsSectionInfo> oldSections;
    // The index points into oldSections for a Delete and into the current sections for an Insert.
    std::vector<std::pair<std::size_t, NSFetchedResultsChangeType>> sections;
    std::vector<ObjectChange> objects;
    bool empty() const { return sections.empty() && objects.empty(); }

    // Sections whose names went (in old order) or came (in new order).
    void compareSections(const std::vector<NSFetchedResultsSectionInfo>& now) {
        std::unordered_set<std::string> before, after;
        for (const auto& s : oldSections) before.insert(s.name());
        for (const auto& s : now) after.insert(s.name());
        for (std::size_t s = 0; s < oldSections.size(); ++s)
            if (!after.count(oldSections[s].name())) sections.push_back({s, NSFetchedResultsChangeType::Delete});
        for (std::size_t s = 0; s < now.size(); ++s)
            if (!before.count(now[s].name())) sections.push_back({s, NSFetchedResultsChangeType::Insert});
    }
    // An object listed before and after: a move when its section changed, or
    // when it changed and its place did; an update when it changed in place.
    // The object is asked for only when it is reported.
    template <typename Object>
    void stayed(const Object& object, const NSIndexPath& from, const NSIndexPath& to, bool changed,
                const std::vector<NSFetchedResultsSectionInfo>& now) {
        // Sections are compared by name, not index, so an unchanged object whose section merely
        // moved up or down because other sections came or went is not reported.
        bool sectionMoved = oldSections[static_cast<std::size_t>(from.section)].name() !=
                            now[static_cast<std::size_t>(to.section)].name();
        if (sectionMoved || (changed && from != to))
            objects.push_back({object(), from, to, NSFetchedResultsChangeType::Move});
        else if (changed)
            objects.push_back({object(), from, std::nullopt, NSFetchedResultsChangeType::Update});
    }
};

// The fetched entity goes first; concerns and leavingRows rely on that. With no such entity the
// list stays empty and every change is ignored.
void NSFetchedResultsController::collectEntities() {
    _entities.clear();
    const auto* e = _context->entityForName(_request.entityName());
    if (!e) return;
    _entities.push_back(e);
    // Entities reached by the predicate, the sort keys or the section key can change the results too.
    std::vector<std::vector<std::string>> paths;
    // Walks the predicate tree depth first with an explicit stack; only comparison nodes
    // contribute key paths.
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
            // Each key path is followed through relationships until a key that is not one, and
            // every destination reached is added once.
            if (std::find(_entities.begin(), _entities.end(), cur) == _entities.end()) _entities.push_back(cur);
        }
    }
}

// values holds sortCount entries per row, in row order; kept stands in for them until
// readKeptSortValues runs.
void NSFetchedResultsController::setResults(std::shared_ptr<Objects> objects, std::vector<NSPropertyValue> values,
                                            std::shared_ptr<const detail::KeptSortValues> kept,
                                            std::vector<std::pair<std::string, std::size_t>> starts) {
    _objects = std::move(objects);
    _sortValues = std::move(values);
    _keptSortValues = std::move(kept);
    setSections(std::move(starts));
}

void NSFetchedResultsController::readKeptSortValues() {
    if (!_keptSortValues) return;
    // Reads the sort values by key for the current order, once per fetch, because placeArrivals
    // and moveInPlace index _sortValues by row.
    _sortValues = _keptSortValues->read(_objects->pks);
    _keptSortValues.reset();
}

// Each pair gives a name and the row where that section starts; a section ends where the next
// starts, the last at the list's end. Starts ("a", 0) and ("b", 3) over 5 rows give a = [0, 3) and
// b = [3, 5).
void NSFetchedResultsController::setSections(std::vector<std::pair<std::string, std::size_t>> starts) {
    _sections.clear();
    _sections.reserve(starts.size());
    for (std::size_t s = 0; s < starts.size(); ++s) {
        _sections.emplace_back();
        auto& info = _sections.back();
        info._name = std::move(starts[s].first);
        info._all = _objects;
        info._begin = starts[s].second;
        info._end = s + 1 < starts.size() ? starts[s + 1].second : _objects->pks.size();
    }
}

// On any error the controller is left with an empty list, no sections and no plan, so later
// changes go through a new fetch rather than in place.
bool NSFetchedResultsController::refetch(std::optional<NSError>* error) {
    std::optional<NSError> err;
    const NSEntityDescription* entity = _context->entityForName(_request.entityName());
    if (!entity)
        err = NSError::make(NSCocoaErrorDomain, NSManagedObjectValidationError,
                            {{NSLocalizedDescriptionKey, "No entity named " + _request.entityName()}});
    if (!err && _sectionNameKeyPath) {
        // The section key must name an attribute, through to-one relationships.
        const NSEntityDescription* e = entity;
        auto keys = NSSplitKeyPath(*_sectionNameKeyPath);
        // Every key but the last must be a to-one relationship, and the last must name a slot of
        // the entity reached; "author.name" needs a to-one author whose destination has name.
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
    std::shared_ptr<detail::FetchPlan> plan;
    // entity is not null here: a missing entity has already set err.
    if (!err) err = detail::FetchPlan::compile(_request, *entity, &plan, _sectionNameKeyPath);
    if (err) {
        if (error) *error = err;
        _plan = nullptr;
        _inPlace = false;
        setResults(std::make_shared<Objects>(), {}, nullptr, {});
        return false;
    }
    _plan = plan;
    // With a batch size, objects are built when their batch is first read.
    const std::size_t batch = _request.fetchBatchSize();
    // A batched list is a large one: searches read copies of the keys they need.
    auto rows = plan->fetchRows(*_context, batch == 0, batch ? &_narrow : nullptr);
    auto list = std::make_shared<Objects>();
    list->context = _context;
    list->entity = entity;
    list->batchSize = batch;
    list->pks = std::move(rows.pks);
    if (batch == 0)
        list->objects = std::move(rows.objects);
    else
        list->objects.resize(list->pks.size());
    // When the plan limits the results, changes are handled by fetching again rather than in
    // place.
    _inPlace = !plan->limitsResults();
    if (!_sectionNameKeyPath) {
        setResults(std::move(list), std::move(rows.sortValues), std::move(rows.kept), {{"", 0}});
        return true;
    }
    // Sections in order of first appearance; objects grouped by section, keeping their order.
    const std::size_t count = list->pks.size();
    std::unordered_map<std::string, std::size_t> byName;
    std::vector<std::string> names;
    std::vector<std::size_t> sectionOf(count);
    // runs stays true while each row belongs either to a new section or to the latest one. Names
    // a, a, b, a clear it at the last row, since section 0 plus 1 is not 2.
    bool runs = true;  // each section is one run of the fetch's order
    for (std::size_t i = 0; i < count; ++i) {
        auto name = sectionName(rows.sectionValues[i]);
        auto it = byName.find(name);
        if (it == byName.end()) {
            it = byName.emplace(name, names.size()).first;
            names.push_back(name);
        } else if (it->second + 1 != names.size()) {
            runs = false;
        }
        sectionOf[i] = it->second;
    }
    // A counting sort: counts[s + 1] counts section s, and the prefix sums give each section's
    // first row. Sizes 2 and 1 give counts [0, 2, 3], so a starts at 0 and b at 2.
    std::vector<std::size_t> counts(names.size() + 1, 0);
    for (auto s : sectionOf) ++counts[s + 1];
    for (std::size_t s = 1; s < counts.size(); ++s) counts[s] += counts[s - 1];
    std::vector<std::pair<std::string, std::size_t>> starts;
    for (std::size_t s = 0; s < names.size(); ++s) starts.emplace_back(std::move(names[s]), counts[s]);
    // When every section is already one run, the fetch order is kept untouched.
    if (runs) {
        setResults(std::move(list), std::move(rows.sortValues), std::move(rows.kept), std::move(starts));
        return true;
    }
    // Changes are applied by fetching again while sections interleave in the order.
    _inPlace = false;
    const std::size_t n = plan->sortCount();
    auto grouped = std::make_shared<Objects>();
    grouped->context = list->context;
    grouped->entity = list->entity;
    grouped->batchSize = list->batchSize;
    grouped->pks.resize(count);
    grouped->objects.resize(count);
    auto& values = rows.sortValues;
    std::vector<NSPropertyValue> groupedValues(values.size());
    // next starts at each section's first row and advances as rows arrive, so rows keep their
    // fetched order within a section.
    auto next = counts;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t at = next[sectionOf[i]]++;
        grouped->pks[at] = list->pks[i];
        grouped->objects[at] = std::move(list->objects[i]);
        // Empty values mean the sort values are kept for reading by key later, which works on the
        // regrouped keys without moving anything here.
        if (!values.empty())
            std::move(values.begin() + static_cast<long>(i * n), values.begin() + static_cast<long>((i + 1) * n),
                      groupedValues.begin() + static_cast<long>(at * n));
    }
    setResults(std::move(grouped), std::move(groupedValues), std::move(rows.kept), std::move(starts));
    return true;
}

// Can be called again: entities are collected again each time, while the observer is added just
// once. shared_from_this needs the controller to be owned by a shared_ptr, as controller()
// arranges.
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
    const auto& info = _sections[static_cast<std::size_t>(indexPath.section)];
    auto row = static_cast<std::size_t>(indexPath.row);
    // A row past the section's end gives null; a valid one may build its whole batch.
    return row < info.numberOfObjects() ? info._all->at(info._begin + row) : nullptr;
}

std::optional<NSIndexPath> NSFetchedResultsController::indexPathForObject(
    const std::shared_ptr<NSManagedObject>& object) const {
    // Objects of another entity, and unlisted ones, have no path; the search through the keys is
    // linear.
    if (!object || object->objectID().entity() != _objects->entity) return std::nullopt;
    const auto& pks = _objects->pks;
    auto it = std::find(pks.begin(), pks.end(), object->objectID().primaryKey());
    if (it == pks.end()) return std::nullopt;
    auto i = static_cast<std::size_t>(it - pks.begin());
    for (std::size_t s = 0; s < _sections.size(); ++s)
        if (i < _sections[s]._end) return pathOf(s, i - _sections[s]._begin);
    return std::nullopt;
}

// True when a changed ID belongs to any collected entity; onlyFetched is cleared when one of them
// is a related entity rather than the fetched one.
bool NSFetchedResultsController::concerns(const detail::ObjectsChanged& changes, bool* onlyFetched) const {
    bool any = false;
    *onlyFetched = true;
    for (const auto* ids : {&changes.inserted, &changes.updated, &changes.deleted})
        for (const auto& id : *ids)
            if (std::find(_entities.begin(), _entities.end(), id.entity()) != _entities.end()) {
                any = true;
                if (id.entity() != _entities.front()) *onlyFetched = false;
            }
    return any;
}

namespace {
// A filter of 4,096 bits over primary keys: most keys it does not hold are ruled out at a glance.
std::size_t bucketOf(std::int64_t pk) {
    // Shifting the 64-bit product right by 52 keeps its top 12 bits, a bucket from 0 to 4095 that
    // matches the bitset.
    return static_cast<std::size_t>(static_cast<std::uint64_t>(pk) * 0x9E3779B97F4A7C15ULL >> 52);
}
}  // namespace

// A touched object listed after the change.
struct NSFetchedResultsController::Arrival {
    std::shared_ptr<NSManagedObject> object;
    std::int64_t pk = 0;
    std::vector<NSPropertyValue> values;
    std::string section;
    std::size_t at = 0;  // its place among the objects that stay
    NSIndexPath to;
};

// Every listed row whose key was inserted, updated or deleted counts as leaving; an updated one
// may come back as an arrival. Rows come out ascending, which placeArrivals, sectionRuns and
// reportLeaving rely on. Each touched ID of the fetched entity is added to touchedIds once.
std::vector<std::size_t> NSFetchedResultsController::leavingRows(const detail::ObjectsChanged& changes,
                                                                 std::vector<NSManagedObjectID>& touchedIds) const {
    const auto* entity = _entities.front();
    std::unordered_set<std::int64_t> touched;
    std::bitset<4096> mayBeTouched;
    for (const auto* set : {&changes.inserted, &changes.updated, &changes.deleted})
        for (const auto& id : *set)
            if (id.entity() == entity && touched.insert(id.primaryKey()).second) {
                touchedIds.push_back(id);
                mayBeTouched.set(bucketOf(id.primaryKey()));
            }
    std::vector<std::size_t> leaving;
    const auto& pks = _objects->pks;
    for (std::size_t i = 0; i < pks.size(); ++i)
        if (mayBeTouched.test(bucketOf(pks[i])) && touched.count(pks[i])) leaving.push_back(i);
    return leaving;
}

std::vector<NSFetchedResultsController::Arrival> NSFetchedResultsController::probeArrivals(
    const std::vector<NSManagedObjectID>& ids) const {
    std::vector<Arrival> arrivals;
    // The plan returns null for a touched object that no longer belongs in the results; such
    // objects are dropped.
    for (auto& c : _plan->probe(*_context, ids))
        if (c) {
            auto pk = c->object->objectID().primaryKey();
            arrivals.push_back({std::move(c->object), pk, std::move(c->sortValues), {}, 0, {}});
        }
    return arrivals;
}

// The listed objects are in order by the sort values they were listed with:
// each arrival goes where its own sort values put it among those that stay.
void NSFetchedResultsController::placeArrivals(std::vector<Arrival>& arrivals,
                                               const std::vector<std::size_t>& leaving) const {
    // The section name is computed from each arrival's current value, the same way refetch names
    // sections.
    if (_sectionNameKeyPath)
        for (auto& a : arrivals) a.section = sectionName(a.object->valueForKeyPath(*_sectionNameKeyPath));
    const auto& plan = *_plan;
    const std::size_t n = plan.sortCount();
    const auto& pks = _objects->pks;
    // Arrivals are sorted into list order, which sectionRuns and moveInPlace expect; keys are
    // compared too, so equal sort values still give one order.
    std::sort(arrivals.begin(), arrivals.end(), [&](const Arrival& a, const Arrival& b) {
        return plan.compareOrder(a.values.data(), a.pk, b.values.data(), b.pk) < 0;
    });
    for (auto& a : arrivals) {
        // lo counts the old rows, leaving ones included, that sort before the arrival; subtracting
        // the leaving rows below lo gives its place among the staying rows. lo 5 with leaving rows
        // {1, 7} gives at 4.
        std::size_t lo = 0, hi = pks.size();
        while (lo < hi) {
            std::size_t mid = lo + (hi - lo) / 2;
            if (plan.compareOrder(_sortValues.data() + mid * n, pks[mid], a.values.data(), a.pk) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        a.at = lo - static_cast<std::size_t>(std::lower_bound(leaving.begin(), leaving.end(), lo) - leaving.begin());
    }
}

// The sections after the change, as runs of the old sections' staying
// objects and of arrivals, each arrival told its new place; false when a
// name comes back after another section, which means the sections interleave.
bool NSFetchedResultsController::sectionRuns(const std::vector<std::size_t>& leaving, std::vector<Arrival>& arrivals,
                                             std::vector<std::pair<std::string, std::size_t>>& starts) const {
    // The count is cumulative: old sections ending at 3 and 5 with leaving rows {1, 4} give [2,
    // 3].
    std::vector<std::size_t> staying(_sections.size());  // objects staying before each old section ends
    for (std::size_t s = 0, gone = 0; s < _sections.size(); ++s) {
        while (gone < leaving.size() && leaving[gone] < _sections[s]._end) ++gone;
        staying[s] = _sections[s]._end - gone;
    }
    std::unordered_set<std::string> closed;
    bool runs = true;
    long lastOld = -1;
    std::size_t placed = 0;
    // Appends count rows to the new layout, continuing the last section when the run comes from
    // the same old section or has the same name; a name opened again after being closed means the
    // sections interleave.
    auto run = [&](const std::string& name, std::size_t count, long oldSection) {
        bool same = !starts.empty() && ((oldSection >= 0 && oldSection == lastOld) || starts.back().first == name);
        lastOld = oldSection;
        if (!same) {
            if (!starts.empty()) closed.insert(starts.back().first);
            if (closed.count(name)) runs = false;
            starts.emplace_back(name, placed);
        }
        placed += count;
    };
    // Merges staying rows, counted by pos, with the sorted arrivals: an arrival goes in once pos
    // reaches its place, and staying rows run up to the next arrival or their section's end. An
    // arrival named differently inside an old section splits it, and reopening that name clears
    // runs.
    for (std::size_t s = 0, j = 0, pos = 0; s < _sections.size() || j < arrivals.size();) {
        if (j < arrivals.size() && (arrivals[j].at <= pos || s >= _sections.size())) {
            run(arrivals[j].section, 1, -1);
            // The arrival's row is its offset from the start of the section it was just appended
            // to.
            arrivals[j].to = pathOf(starts.size() - 1, placed - 1 - starts.back().second);
            ++j;
            continue;
        }
        std::size_t end = staying[s];
        if (j < arrivals.size()) end = std::min(end, arrivals[j].at);
        if (end > pos) {
            run(_sections[s]._name, end - pos, static_cast<long>(s));
            pos = end;
        }
        // An old section with no staying rows adds no run, so it disappears from starts.
        if (pos >= staying[s]) ++s;
    }
    return runs;
}

// What leaves, with where it was, and the sections as they were for the
// report; a section that goes keeps the objects it had.
NSFetchedResultsController::Left NSFetchedResultsController::reportLeaving(
    const std::vector<std::size_t>& leaving, const std::vector<std::pair<std::string, std::size_t>>& starts,
    Report& report) const {
    Left left;
    std::size_t section = 0;
    for (auto i : leaving) {
        while (i >= _sections[section]._end) ++section;
        left.emplace_back(_objects->at(i), pathOf(section, i - _sections[section]._begin));
    }
    std::unordered_set<std::string> names;
    for (const auto& [name, at] : starts) names.insert(name);
    report.oldSections.resize(_sections.size());
    for (std::size_t s = 0; s < _sections.size(); ++s) {
        auto& info = report.oldSections[s];
        info._name = _sections[s]._name;
        // A section whose name survives keeps only its name; one that goes gets a copy of its
        // rows, so the delegate can still read them after the list changes.
        if (names.count(info._name)) continue;
        info._all = Objects::slice(*_objects, _sections[s]._begin, _sections[s]._end);
        info._end = _sections[s]._end - _sections[s]._begin;
    }
    return left;
}

// Out go the leaving objects, in come the arrivals. A section handed out
// earlier keeps the objects it showed.
void NSFetchedResultsController::moveInPlace(const std::vector<std::size_t>& leaving, std::vector<Arrival>& arrivals) {
    _sections.clear();
    // Sections are cleared first so that their own references do not count; if anything else still
    // shares the list, it is copied so that what was handed out keeps showing the old rows.
    if (_objects.use_count() > 1) _objects = std::make_shared<Objects>(*_objects);
    auto& objects = _objects->objects;
    auto& keys = _objects->pks;
    const std::size_t n = _plan->sortCount();
    auto moveRow = [&](std::size_t from, std::size_t to) {
        objects[to] = std::move(objects[from]);
        keys[to] = keys[from];
        std::move(_sortValues.begin() + static_cast<long>(from * n),
                  _sortValues.begin() + static_cast<long>(from * n + n),
                  _sortValues.begin() + static_cast<long>(to * n));
    };
    std::size_t kept = 0;
    // Staying rows are shifted down in order, closing the gaps left by leaving rows.
    for (std::size_t i = 0, l = 0; i < objects.size(); ++i) {
        if (l < leaving.size() && leaving[l] == i) {
            ++l;
            continue;
        }
        if (kept != i) moveRow(i, kept);
        ++kept;
    }
    const std::size_t total = kept + arrivals.size();
    objects.resize(total);
    keys.resize(total);
    _sortValues.resize(total * n);
    // Going from the last arrival back, a staying row at or after arrival j's place moves up by j
    // + 1 and the arrival lands at at + j, so nothing is overwritten before it is moved. Rows [x,
    // y, z] with arrivals at 1 and 3 become [x, a0, y, z, a1].
    for (std::size_t j = arrivals.size(), r = kept; j-- > 0;) {
        for (; r > arrivals[j].at; --r) moveRow(r - 1, r + j);
        std::size_t at = arrivals[j].at + j;
        // The object is copied, not moved, because reportArrivals still reads it.
        objects[at] = arrivals[j].object;
        keys[at] = arrivals[j].pk;
        std::move(arrivals[j].values.begin(), arrivals[j].values.end(),
                  _sortValues.begin() + static_cast<long>(at * n));
    }
}

// Leaving rows whose key did not come back are deletions; arrivals with no old path are
// insertions; the rest go through stayed against the new sections.
void NSFetchedResultsController::reportArrivals(const detail::ObjectsChanged& changes, const Left& left,
                                                const std::vector<Arrival>& arrivals, Report& report) const {
    std::unordered_map<std::int64_t, NSIndexPath> from;
    for (const auto& [o, row] : left) from.emplace(o->objectID().primaryKey(), row);
    std::unordered_set<std::int64_t> listed;
    for (const auto& a : arrivals) listed.insert(a.pk);
    for (const auto& [o, row] : left)
        if (!listed.count(o->objectID().primaryKey()))
            report.objects.push_back({o, row, std::nullopt, NSFetchedResultsChangeType::Delete});
    for (const auto& a : arrivals) {
        auto it = from.find(a.pk);
        if (it == from.end()) {
            report.objects.push_back({a.object, std::nullopt, a.to, NSFetchedResultsChangeType::Insert});
            continue;
        }
        bool changed = changes.updated.count(a.object->objectID()) || changes.inserted.count(a.object->objectID());
        report.stayed([&] { return a.object; }, it->second, a.to, changed, _sections);
    }
}

bool NSFetchedResultsController::applyInPlace(const detail::ObjectsChanged& changes, Report& report) {
    std::vector<NSManagedObjectID> touched;
    const auto leaving = leavingRows(changes, touched);
    auto arrivals = probeArrivals(touched);
    // Nothing touched and nothing new: the list and sections are left as they are.
    if (leaving.empty() && arrivals.empty()) return true;
    // Sort values are read before placement and before the list is changed.
    readKeptSortValues();
    placeArrivals(arrivals, leaving);
    std::vector<std::pair<std::string, std::size_t>> starts;
    // sectionRuns changes nothing but starts and the arrivals' targets, so a false result leaves
    // the controller and the report as they were for the caller's new fetch.
    if (!sectionRuns(leaving, arrivals, starts)) return false;
    // An emptied list without a section key keeps one unnamed section, as refetch gives it.
    if (!_sectionNameKeyPath && starts.empty()) starts.emplace_back("", 0);
    // This must run before moveInPlace, because it reads the old rows and sections.
    const auto left = reportLeaving(leaving, starts, report);
    moveInPlace(leaving, arrivals);
    setSections(std::move(starts));
    report.compareSections(_sections);
    reportArrivals(changes, left, arrivals, report);
    return true;
}

// The old sections still share the old list, which refetch replaced, so old paths and deleted
// objects are read from them; if the fetch fails nothing is reported.
bool NSFetchedResultsController::refetchAndCompare(const detail::ObjectsChanged& changes, Report& report) {
    auto oldSections = _sections;
    if (!refetch(nullptr)) return false;
    report.oldSections = std::move(oldSections);
    report.compareSections(_sections);
    // Objects go by key: only those reported are built.
    std::unordered_map<std::int64_t, NSIndexPath> from;
    // Maps each old key to its old path.
    for (std::size_t s = 0; s < report.oldSections.size(); ++s) {
        const auto& info = report.oldSections[s];
        for (std::size_t r = 0; r < info.numberOfObjects(); ++r)
            from.emplace(info._all->pks[info._begin + r], pathOf(s, r));
    }
    auto& list = *_objects;
    std::unordered_set<std::int64_t> listed(list.pks.begin(), list.pks.end());
    for (std::size_t s = 0; s < report.oldSections.size(); ++s) {
        const auto& info = report.oldSections[s];
        for (std::size_t r = 0; r < info.numberOfObjects(); ++r)
            if (!listed.count(info._all->pks[info._begin + r]))
                report.objects.push_back(
                    {info._all->at(info._begin + r), pathOf(s, r), std::nullopt, NSFetchedResultsChangeType::Delete});
    }
    for (std::size_t s = 0; s < _sections.size(); ++s) {
        for (std::size_t r = 0, i = _sections[s]._begin; i < _sections[s]._end; ++r, ++i) {
            auto it = from.find(list.pks[i]);
            if (it == from.end()) {
                report.objects.push_back({list.at(i), std::nullopt, pathOf(s, r), NSFetchedResultsChangeType::Insert});
                continue;
            }
            // The ID is built from entity and key, so the change sets are checked without building
            // the object.
            NSManagedObjectID id(list.entity, list.pks[i]);
            bool changed = changes.updated.count(id) || changes.inserted.count(id);
            report.stayed([&] { return list.at(i); }, it->second, pathOf(s, r), changed, _sections);
        }
    }
    return true;
}

void NSFetchedResultsController::contextObjectsDidChange(const detail::ObjectsChanged& changes) {
    bool onlyFetched = true;
    if (_entities.empty() || !concerns(changes, &onlyFetched)) return;
    Report report;
    // A change of a related object can move any listed one: only a new fetch can tell.
    bool applied = _plan && _inPlace && onlyFetched && applyInPlace(changes, report);
    if (!applied && !refetchAndCompare(changes, report)) return;
    if (report.empty()) return;
    // Holds the controller alive while the delegate runs.
    auto self = shared_from_this();  // the delegate may drop its controller
    auto delegate = _delegate.lock();
    if (!delegate) return;
    delegate->controllerWillChangeContent(*this);
    // Deleted sections are passed as they were before the change, inserted ones as they are now.
    for (const auto& [index, type] : report.sections)
        delegate->controllerDidChangeSection(
            *this, type == NSFetchedResultsChangeType::Delete ? report.oldSections[index] : _sections[index], index,
            type);
    for (const auto& c : report.objects) delegate->controllerDidChangeObject(*this, c.object, c.from, c.type, c.to);
    delegate->controllerDidChangeContent(*this);
}
