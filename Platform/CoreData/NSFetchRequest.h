#pragma once
// What to fetch: an entity, a predicate, sort descriptors, a limit.
#include <cstddef>
#include <string>
#include <vector>

#include "NSPredicate.h"
#include "NSSortDescriptor.h"

class NSFetchRequest {
public:
    explicit NSFetchRequest(std::string entityName) : _entityName(std::move(entityName)) {}
    static NSFetchRequest fetchRequestWithEntityName(std::string name) { return NSFetchRequest(std::move(name)); }

    const std::string& entityName() const { return _entityName; }
    const NSPredicate& predicate() const { return _predicate; }
    void setPredicate(NSPredicate p) { _predicate = std::move(p); }
    const std::vector<NSSortDescriptor>& sortDescriptors() const { return _sortDescriptors; }
    void setSortDescriptors(std::vector<NSSortDescriptor> s) { _sortDescriptors = std::move(s); }
    // 0 means no limit.
    std::size_t fetchLimit() const { return _fetchLimit; }
    void setFetchLimit(std::size_t n) { _fetchLimit = n; }
    std::size_t fetchOffset() const { return _fetchOffset; }
    void setFetchOffset(std::size_t n) { _fetchOffset = n; }
    // Kept for the controllers that page through results; every result is available at once here.
    std::size_t fetchBatchSize() const { return _fetchBatchSize; }
    void setFetchBatchSize(std::size_t n) { _fetchBatchSize = n; }

private:
    std::string _entityName;
    NSPredicate _predicate;
    std::vector<NSSortDescriptor> _sortDescriptors;
    std::size_t _fetchLimit = 0;
    std::size_t _fetchOffset = 0;
    std::size_t _fetchBatchSize = 0;
};
