/*
 * Template helpers that, for an entity class T, build fetch requests from T::entityName(), run
 * them on a given context and cast the answers back to T. Fetch and count errors go to
 * MagicalRecord::handleErrors, and the helper still returns whatever the context call gave. A null
 * context gives an empty, null, zero or false answer without calling the context. Deletions only
 * mark objects deleted in the context; nothing here saves.
 */
#pragma once
// Class-level lookups, creation and deletion for entity classes. T is an
// entity class with `static std::string entityName()`.
#include <memory>
#include <string>
#include <vector>

#include "MagicalRecord.h"

namespace detail {
// Splits on commas and gives every key the same direction, e.g. "name,,age" yields name then age,
// and "" yields none. Empty pieces are skipped and spaces are kept, so "a, b" gives the key " b".
// The <= lets a piece after a trailing comma be examined.
inline std::vector<NSSortDescriptor> sortDescriptorsFromKeys(const std::string& keys, bool ascending) {
    std::vector<NSSortDescriptor> out;
    std::size_t start = 0;
    while (start <= keys.size()) {
        auto comma = keys.find(',', start);
        auto key = keys.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!key.empty()) out.emplace_back(key, ascending);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}
template <typename T>
std::vector<std::shared_ptr<T>> castAll(const std::vector<std::shared_ptr<NSManagedObject>>& objects) {
    std::vector<std::shared_ptr<T>> out;
    out.reserve(objects.size());
    for (const auto& o : objects)
        if (auto t = std::dynamic_pointer_cast<T>(o)) out.push_back(std::move(t));
    return out;
}
}  // namespace detail

template <typename T>
NSFetchRequest MR_requestAllInContext(const std::shared_ptr<NSManagedObjectContext>& = nullptr) {
    return NSFetchRequest(T::entityName());
}

template <typename T>
NSFetchRequest MR_requestAllWithPredicate(const NSPredicate& predicate) {
    NSFetchRequest r(T::entityName());
    r.setPredicate(predicate);
    return r;
}

template <typename T>
std::shared_ptr<T> MR_createInContext(const std::shared_ptr<NSManagedObjectContext>& context) {
    if (!context) return nullptr;
    // Null when the factory registered for the entity name does not produce a T.
    return std::dynamic_pointer_cast<T>(context->insertNewObjectForEntityForName(T::entityName()));
}

template <typename T>
std::vector<std::shared_ptr<T>> MR_executeFetchRequest(const NSFetchRequest& request,
                                                       const std::shared_ptr<NSManagedObjectContext>& context) {
    if (!context) return {};
    std::optional<NSError> error;
    auto objects = context->executeFetchRequest(request, &error);
    // On error the objects are still cast and returned.
    if (error) MagicalRecord::handleErrors(*error);
    return detail::castAll<T>(objects);
}

template <typename T>
std::shared_ptr<T> MR_findFirstWithPredicate(const NSPredicate& predicate,
                                             const std::shared_ptr<NSManagedObjectContext>& context) {
    auto r = MR_requestAllWithPredicate<T>(predicate);
    // Limit 1 without sort descriptors, so which match comes first is whatever order the fetch
    // gives.
    r.setFetchLimit(1);
    auto all = MR_executeFetchRequest<T>(r, context);
    return all.empty() ? nullptr : all.front();
}

template <typename T>
std::shared_ptr<T> MR_findFirstByAttribute(const std::string& attribute, NSPredicateArgument value,
                                           const std::shared_ptr<NSManagedObjectContext>& context) {
    // Matches objects whose attribute equals the value.
    return MR_findFirstWithPredicate<T>(NSKeyPath(attribute) == std::move(value), context);
}

template <typename T>
std::vector<std::shared_ptr<T>> MR_findAllWithPredicate(const NSPredicate& predicate,
                                                        const std::shared_ptr<NSManagedObjectContext>& context) {
    return MR_executeFetchRequest<T>(MR_requestAllWithPredicate<T>(predicate), context);
}

template <typename T>
std::vector<std::shared_ptr<T>> MR_findAllInContext(const std::shared_ptr<NSManagedObjectContext>& context) {
    return MR_executeFetchRequest<T>(NSFetchRequest(T::entityName()), context);
}

// sortTerm: one key or several joined by ",".
template <typename T>
std::vector<std::shared_ptr<T>> MR_findAllSortedBy(const std::string& sortTerm, bool ascending,
                                                   const NSPredicate& predicate,
                                                   const std::shared_ptr<NSManagedObjectContext>& context) {
    auto r = MR_requestAllWithPredicate<T>(predicate);
    r.setSortDescriptors(detail::sortDescriptorsFromKeys(sortTerm, ascending));
    return MR_executeFetchRequest<T>(r, context);
}

template <typename T>
std::vector<std::shared_ptr<T>> MR_findAllSortedBy(const std::string& sortTerm, bool ascending,
                                                   const std::shared_ptr<NSManagedObjectContext>& context) {
    return MR_findAllSortedBy<T>(sortTerm, ascending, NSPredicate(), context);
}

template <typename T>
std::size_t MR_countOfEntitiesWithPredicate(const NSPredicate& predicate,
                                            const std::shared_ptr<NSManagedObjectContext>& context) {
    if (!context) return 0;
    std::optional<NSError> error;
    auto n = context->countForFetchRequest(MR_requestAllWithPredicate<T>(predicate), &error);
    // On error n is still returned as the context gave it.
    if (error) MagicalRecord::handleErrors(*error);
    return n;
}

// Deletes, in the context, every object that matches.
template <typename T>
bool MR_deleteAllMatchingPredicate(const NSPredicate& predicate,
                                   const std::shared_ptr<NSManagedObjectContext>& context) {
    if (!context) return false;
    std::optional<NSError> error;
    auto objects = context->executeFetchRequest(MR_requestAllWithPredicate<T>(predicate), &error);
    // On a fetch error nothing is deleted and false is returned.
    if (error) {
        MagicalRecord::handleErrors(*error);
        return false;
    }
    for (const auto& o : objects) context->deleteObject(o);
    return true;
}

// The same object in another context, or null when it does not exist there.
template <typename T>
std::shared_ptr<T> MR_inContext(const std::shared_ptr<T>& object,
                                const std::shared_ptr<NSManagedObjectContext>& context) {
    if (!object || !context) return nullptr;
    // Resolves by objectID, so the result is the context's own instance, or null when objectWithID
    // gives null or the object is not a T.
    return std::dynamic_pointer_cast<T>(context->objectWithID(object->objectID()));
}

template <typename T>
bool MR_deleteInContext(const std::shared_ptr<T>& object, const std::shared_ptr<NSManagedObjectContext>& context) {
    // Deletes the context's instance, not necessarily the one passed in.
    auto mine = MR_inContext<T>(object, context);
    if (!mine) return false;
    context->deleteObject(mine);
    return true;
}

// Deletes the object from its own context.
template <typename T>
bool MR_deleteEntity(const std::shared_ptr<T>& object) {
    if (!object) return false;
    auto context = object->managedObjectContext();
    // An object with no context cannot be deleted and gives false.
    if (!context) return false;
    context->deleteObject(object);
    return true;
}
