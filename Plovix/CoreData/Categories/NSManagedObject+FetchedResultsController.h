#pragma once
// NSManagedObject(FetchedResultsController): the list and details screens'
// controllers over the default context, first fetch done. The caller owns
// the controller and sets its delegate.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CoreData/NSManagedObject+MagicalRecord.h"

// Runs the controller's fetch; a failure logs "Unresolved error %@, %@".
void performFetchForFetchedResultsController(const std::shared_ptr<NSFetchedResultsController>& controller);

template <typename T>
std::shared_ptr<NSFetchedResultsController> newFetchedResultsControllerWithPredicate(
    const NSPredicate& predicate, std::optional<std::string> sectionNameKeyPath,
    const std::vector<NSSortDescriptor>& sortDescriptors) {
    auto context = MR_defaultContext();
    if (!context) return nullptr;
    NSFetchRequest request(T::entityName());
    request.setPredicate(predicate);
    request.setFetchBatchSize(20);
    request.setSortDescriptors(sortDescriptors);
    auto controller =
        NSFetchedResultsController::controller(std::move(request), context, std::move(sectionNameKeyPath));
    performFetchForFetchedResultsController(controller);
    return controller;
}

template <typename T>
std::shared_ptr<NSFetchedResultsController> newFetchedResultsControllerWithPredicate(
    const NSPredicate& predicate, std::optional<std::string> sectionNameKeyPath,
    const NSSortDescriptor& sortDescriptor) {
    return newFetchedResultsControllerWithPredicate<T>(predicate, std::move(sectionNameKeyPath),
                                                       std::vector<NSSortDescriptor>{sortDescriptor});
}
