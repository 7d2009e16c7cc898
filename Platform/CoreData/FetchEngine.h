#pragma once
// Predicate evaluation and ordering over the rows a context chain sees.
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

#include "Foundation/NSError.h"
#include "NSFetchRequest.h"
#include "NSManagedObjectContext.h"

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

    // The object's values as seen here; null when it does not exist.
    const std::vector<NSPropertyValue>* values(const NSManagedObjectID& id) const;
    // Keys of a to-many relationship's members, ascending.
    std::vector<std::int64_t> toMany(const NSManagedObjectID& owner, const NSRelationshipDescription& rel) const;
};

struct CompiledPredicate;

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
    static std::optional<NSError> compile(const NSFetchRequest& request, const NSEntityDescription& entity,
                                          std::shared_ptr<FetchPlan>* out);
    // Matching identities in order, honouring offset and limit.
    std::vector<NSManagedObjectID> run(const ChainView& view) const;
    bool evaluate(const NSManagedObjectID& id, const std::vector<NSPropertyValue>& values, const ChainView& view) const;
    ~FetchPlan();

private:
    FetchPlan() = default;
    const NSEntityDescription* _entity = nullptr;
    std::unique_ptr<CompiledPredicate> _predicate;
    std::vector<CompiledSort> _sorts;
    std::size_t _limit = 0, _offset = 0;
};

}  // namespace detail
