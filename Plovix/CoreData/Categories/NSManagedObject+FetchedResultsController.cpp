/*
 * Runs a fetched results controller's fetch and logs any failure with the error's domain, code,
 * description and user info.
 */
#include "NSManagedObject+FetchedResultsController.h"

#include <fmt/format.h>

#include "Foundation/NSLog.h"

void performFetchForFetchedResultsController(const std::shared_ptr<NSFetchedResultsController>& controller) {
    if (!controller) return;
    std::optional<NSError> error;
    if (controller->performFetch(&error)) return;
    // A failed fetch that reports no error object is not logged.
    if (!error) return;
    NSLogLine(fmt::format("Unresolved error Error Domain={} Code={} \"{}\" UserInfo={}, {}", error->domain, error->code,
                          error->localizedDescription(), error->userInfo.dump(), error->userInfo.dump()));
}
