#pragma once
// Predicate evaluation and ordering over the rows a context chain sees.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "NSFetchRequest.h"
#include "NSManagedObjectContext.h"
#include "StoreTypes.h"

struct NSError;

namespace detail {

// A consistent view through a context and its parents down to the store,
// holding their locks while it lives.
struct ChainView {
    explicit ChainView(NSManagedObjectContext* context, bool includeSelf = true);
    std::vector<NSManagedObjectContext*> chain;
    NSPersistentStoreCoordinator* store = nullptr;
    bool pending = false;
    std::vector<std::unique_lock<std::recursive_mutex>> locks;
    std::shared_lock<std::shared_mutex> storeLock;

    // The object's values as seen here; empty when it does not exist.
    RowValues values(const NSManagedObjectID& id) const;
    // Where stored rows' values are decoded for reading.
    mutable ValueScratch scratch;
    // Keys of a to-many relationship's members, ascending.
    std::vector<std::int64_t> toMany(const NSManagedObjectID& owner, const NSRelationshipDescription& rel) const;
};

struct CompiledPredicate;

// Copies of the slots that fetches of an entity read, one small block per
// stored row, made in one pass: a search over every row then reads a few
// neighbouring bytes per row instead of whole rows spread over the heap.
// Valid for one version of the store.
struct NarrowRows {
    const NSPersistentStoreCoordinator* store = nullptr;
    std::uint64_t version = 0;
    const NSEntityDescription* entity = nullptr;
    std::vector<int> slots;                          // ascending
    std::vector<std::vector<NSPropertyValue>> rows;  // by primary key; empty where there is no row
    // For a text slot sorted as a language orders it (by its place in
    // `slots`): each row's place among all the rows' texts, by primary key;
    // equal texts share one. Worked out when a sort first asks.
    std::string rankLocale;
    std::map<std::size_t, std::vector<std::uint32_t>> textRanks;
};

// Sort values a fetch left in the narrow copies it read them from: a
// search that lists thousands of titles copies none of their texts.
struct KeptSortValues {
    std::shared_ptr<const NarrowRows> rows;
    std::vector<std::size_t> places;  // each sort key's place in a block
    // The values of the rows with these keys, places.size() apiece, as the copies hold them.
    std::vector<NSPropertyValue> read(const std::vector<std::int64_t>& pks) const;
};

struct PathStep {
    int slot = -1;                                      // a to-one hop
    const NSRelationshipDescription* toMany = nullptr;  // a to-many hop
};

struct CompiledSort {
    std::vector<PathStep> steps;  // to-one hops only
    int slot = -1;
    bool ascending = true;
    bool localized = false;  // texts by the current locale's collation
};

class FetchPlan {
public:
    // Resolves key paths against the entity; answers an error for an unknown key.
    // A section key path (to-one hops to an attribute) is read along with the sort values.
    static std::optional<NSError> compile(const NSFetchRequest& request, const NSEntityDescription& entity,
                                          std::shared_ptr<FetchPlan>* out,
                                          const std::optional<std::string>& sectionKeyPath = std::nullopt);
    // Matching identities in order, honouring offset and limit.
    std::vector<NSManagedObjectID> run(const ChainView& view) const;
    bool evaluate(const NSManagedObjectID& id, const RowValues& values, const ChainView& view) const;
    ~FetchPlan();

    // What a fetched-results controller keeps up to date, read in one view:
    // the matches' keys in order, each one's sort values (sortCount()
    // apiece) and section value, and their objects when `buildObjects`.
    // When every match was read through the narrow copies, the sort values
    // stay there: `sortValues` is empty and `kept` reads them.
    struct Rows {
        std::vector<std::int64_t> pks;
        std::vector<std::shared_ptr<NSManagedObject>> objects;
        std::vector<NSPropertyValue> sortValues;
        std::shared_ptr<const KeptSortValues> kept;
        std::vector<NSPropertyValue> sectionValues;
    };
    // With `narrow`, rows are read through those copies, made again when the
    // store has changed since (for a plan whose keys are plain attributes).
    Rows fetchRows(NSManagedObjectContext& context, bool buildObjects,
                   std::shared_ptr<NarrowRows>* narrow = nullptr) const;
    // The context's objects of rows of the entity, into out[0, count); a row
    // gone from the store gets an invalidated object with no values.
    static void fault(NSManagedObjectContext& context, const NSEntityDescription& entity, const std::int64_t* pks,
                      std::size_t count, std::shared_ptr<NSManagedObject>* out);
    struct Candidate {
        std::shared_ptr<NSManagedObject> object;
        std::vector<NSPropertyValue> sortValues;
    };
    // For each identity: the context's object and its sort values when the
    // plan matches it now, else nothing.
    std::vector<std::optional<Candidate>> probe(NSManagedObjectContext& context,
                                                const std::vector<NSManagedObjectID>& ids) const;
    // How two objects order (<0, 0, >0) by their sort values, then by primary
    // key: the order run() answers.
    int compareOrder(const NSPropertyValue* a, std::int64_t pkA, const NSPropertyValue* b, std::int64_t pkB) const;
    std::size_t sortCount() const { return _sorts.size(); }
    // Whether the request has a limit or an offset.
    bool limitsResults() const { return _limit || _offset; }

private:
    struct Match {
        NSManagedObjectID id;
        RowValues values;
        bool narrow = false;  // values are a NarrowRows block
    };
    struct Narrowed;
    FetchPlan() = default;
    // The matches in order, honouring offset and limit; stored rows read
    // through `narrowed` when given.
    std::vector<Match> matchRows(const ChainView& view, const Narrowed* narrowed) const;
    // The steps of matchRows.
    using ChangedMaps = std::vector<const std::unordered_map<NSManagedObjectID, std::shared_ptr<NSManagedObject>>*>;
    ChangedMaps changedMaps(const ChainView& view) const;
    std::vector<Match> pendingMatches(const ChainView& view, const ChangedMaps& changed) const;
    const std::vector<std::int64_t>* indexedCandidates(const EntityTable& table) const;
    std::vector<Match> storedMatches(const ChainView& view, const Narrowed* narrowed, const ChangedMaps& changed) const;
    void sortMatches(std::vector<Match>& matches, const ChainView& view, const Narrowed* narrowed) const;
    const NSEntityDescription* _entity = nullptr;
    std::unique_ptr<CompiledPredicate> _predicate;
    std::vector<CompiledSort> _sorts;
    std::optional<CompiledSort> _section;
    std::vector<int> _plainSlots;  // every key is a plain slot: those, ascending; else empty
    std::size_t _limit = 0, _offset = 0;
};

}  // namespace detail
