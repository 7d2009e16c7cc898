#pragma once
// NSManagedObject(FetchRequest): find one object of an entity class by
// predicate, or create it. T is an entity class (ArtworkEntity, ...).
#include <memory>

#include "CoreData/NSManagedObject+MagicalRecord.h"

template <typename T>
std::shared_ptr<T> fetchOneObjectWithPredicate(const NSPredicate& predicate,
                                               const std::shared_ptr<NSManagedObjectContext>& context) {
    return MR_findFirstWithPredicate<T>(predicate, context);
}

// In the context for the current thread.
template <typename T>
std::shared_ptr<T> fetchOneObjectWithPredicate(const NSPredicate& predicate) {
    return fetchOneObjectWithPredicate<T>(predicate, MR_contextForCurrentThread());
}

// The first match, else a new object in the context; the caller sets its identity.
template <typename T>
std::shared_ptr<T> fetchOrCreateOneObjectWithPredicate(const NSPredicate& predicate,
                                                       const std::shared_ptr<NSManagedObjectContext>& context) {
    if (auto found = fetchOneObjectWithPredicate<T>(predicate, context)) return found;
    return MR_createInContext<T>(context);
}

template <typename T>
std::shared_ptr<T> fetchOrCreateOneObjectWithPredicate(const NSPredicate& predicate) {
    return fetchOrCreateOneObjectWithPredicate<T>(predicate, MR_contextForCurrentThread());
}
