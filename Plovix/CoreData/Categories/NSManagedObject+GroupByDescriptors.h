/*
 * Builds a sectioned fetched results controller for entity T over all T objects in the current
 * thread's context, optionally filtered, sorted by the given descriptors, batched by the default
 * size, and sectioned by the group key path.
 */
#pragma once
// NSManagedObject(GroupByDescriptors): a sectioned controller over the
// context for the current thread, delegate set before its first fetch.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreData/NSManagedObject+MagicalRecord.h"

template <typename T>
std::shared_ptr<NSFetchedResultsController> fetchAllGroupedBy(
    const std::string& group, const std::optional<NSPredicate>& predicate,
    const std::vector<NSSortDescriptor>& sortDescriptors, std::weak_ptr<NSFetchedResultsControllerDelegate> delegate) {
    auto context = MR_contextForCurrentThread();
    // With no context for the current thread, callers get null.
    if (!context) return nullptr;
    auto request = MR_requestAllInContext<T>(context);
    // Without a predicate, every object of T is fetched.
    if (predicate) request.setPredicate(*predicate);
    request.setFetchBatchSize(MR_defaultBatchSize());
    request.setSortDescriptors(sortDescriptors);
    auto controller = NSFetchedResultsController::controller(std::move(request), context, group);
    controller->setDelegate(std::move(delegate));
    MR_performFetch(controller);
    return controller;
}
