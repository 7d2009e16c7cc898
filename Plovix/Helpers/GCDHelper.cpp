#include "Helpers/GCDHelper.h"

#include <utility>

#include "Foundation/Dispatch.h"

void GCDHelper::performTaskInBackgroundWithBlock(std::function<void()> task, std::function<void()> completion) {
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                   [task = std::move(task), completion = std::move(completion)]() mutable {
                       // A missing task still reports back, so a caller waiting on the completion is not stranded.
                       if (task) task();
                       if (completion) dispatch_async(dispatch_get_main_queue(), std::move(completion));
                   });
}
