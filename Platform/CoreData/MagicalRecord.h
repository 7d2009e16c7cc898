#pragma once
// The persistence layer over the store: one default store, a root saving
// context that owns it, a main-thread default context as the root's child,
// background save blocks run one at a time on one serial writer queue, and
// the error handling that logs what failed.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Foundation/Dispatch.h"
#include "Foundation/NSError.h"
#include "NSFetchedResultsController.h"
#include "NSManagedObjectContext.h"

class MagicalRecord {
public:
    using SaveBlock = std::function<void(const std::shared_ptr<NSManagedObjectContext>& localContext)>;
    // contextDidSave is true when the save succeeded (also when nothing changed).
    using SaveCompletion = std::function<void(bool contextDidSave, std::optional<NSError> error)>;

    static void setDefaultModel(std::shared_ptr<NSManagedObjectModel> model);
    static std::shared_ptr<const NSManagedObjectModel> defaultModel();

    // Opens (creating the folder and file when needed, migrating an older
    // file) the store at path and builds the contexts. On failure the
    // contexts exist all the same over no store: fetches find nothing and
    // saves fail with an error.
    [[nodiscard]] static std::optional<NSError> setupCoreDataStackWithAutoMigratingSqliteStoreAtPath(
        const std::string& path);
    static bool isStackSetUp();
    // Waits for running background saves, then drops the contexts and closes the file.
    static void cleanUp();

    // Runs block on the writer queue in a new private child of the root
    // context, saves it to the file, then calls completion on the main queue
    // (after the default context has merged the save).
    static void saveWithBlock(SaveBlock block, SaveCompletion completion = nullptr);
    // The same, waiting on the calling thread (not the main thread while a
    // save waits for it).
    [[nodiscard]] static bool saveWithBlockAndWait(const SaveBlock& block, std::optional<NSError>* error = nullptr);

    // The same, for a long save of work that the next start does again (a
    // catalogue import): a program that is ending may give it up.
    static void saveWithBlockAbandonedAtExit(SaveBlock block, SaveCompletion completion = nullptr);

    // What a save block written in parts works with: the context it fills
    // now, and savePart(), which saves what that context holds (in a
    // transaction of its own) and puts a fresh context in its place. The
    // saved part's objects are done with; their identities stay good.
    class SaveParts {
    public:
        SaveParts(std::shared_ptr<NSManagedObjectContext> root, bool abandonable);
        ~SaveParts();
        SaveParts(const SaveParts&) = delete;
        SaveParts& operator=(const SaveParts&) = delete;
        const std::shared_ptr<NSManagedObjectContext>& context() const { return _context; }
        // False when this part's save, or an earlier one, failed or was
        // given up: the block should stop then.
        bool savePart();
        // Saves the last part; the first failure, if any, goes to `error`.
        bool finish(std::optional<NSError>* error);

    private:
        bool saveContext();
        void startContext();
        std::shared_ptr<NSManagedObjectContext> _root;
        bool _abandonable;
        std::shared_ptr<NSManagedObjectContext> _context;
        std::unique_lock<std::recursive_mutex> _lock;
        std::optional<NSError> _error;
        bool _failed = false;
    };
    using PartedSaveBlock = std::function<void(SaveParts& parts)>;
    // As saveWithBlockAbandonedAtExit, for work too large to hold in one
    // context: the block saves it part by part. The parts saved before a
    // failure or the end of the program stay in the file; the completion
    // reports the first failure.
    static void saveInPartsAbandonedAtExit(PartedSaveBlock block, SaveCompletion completion = nullptr);
    // For a program that is ending: the running save of that kind stops where
    // it is and writes nothing, later ones fail at once (their completions
    // report an error); ordinary saves still run, and the file keeps what
    // earlier saves wrote. Long save blocks check savesAbandonedForExit() as
    // they go. Until the next setup.
    static void abandonSavesForExit();
    static bool savesAbandonedForExit();

    static std::shared_ptr<NSPersistentStoreCoordinator> defaultStoreCoordinator();
    static dispatch_queue_t writerQueue();

    // Logs an error of the layer; replaceable.
    static void handleErrors(const NSError& error);
    static void setErrorHandler(std::function<void(const NSError&)> handler);
};

// The main-thread default context.
std::shared_ptr<NSManagedObjectContext> MR_defaultContext();
// The private root context that owns the store.
std::shared_ptr<NSManagedObjectContext> MR_rootSavingContext();
// On the main thread the default context; elsewhere the thread's own child of
// the default context, kept for the thread's life.
std::shared_ptr<NSManagedObjectContext> MR_contextForCurrentThread();
// A new private-queue context whose parent is the default context.
std::shared_ptr<NSManagedObjectContext> MR_context();
std::shared_ptr<NSManagedObjectContext> MR_contextWithParent(const std::shared_ptr<NSManagedObjectContext>& parent);

// Saves only this context. For the default context this reaches the file
// before it returns: its parent is the root context, which writes through.
[[nodiscard]] bool MR_saveOnlySelfAndWait(const std::shared_ptr<NSManagedObjectContext>& context,
                                          std::optional<NSError>* error = nullptr);
// Saves the context and every parent up to the file.
[[nodiscard]] bool MR_saveToPersistentStoreAndWait(const std::shared_ptr<NSManagedObjectContext>& context,
                                                   std::optional<NSError>* error = nullptr);
// After every save of `other`, `context` reports the changes to its controllers.
void MR_observeContext(const std::shared_ptr<NSManagedObjectContext>& context,
                       const std::shared_ptr<NSManagedObjectContext>& other);

// The fetch batch size used for grouped controllers.
std::size_t MR_defaultBatchSize();
void MR_setDefaultBatchSize(std::size_t size);
// Runs a controller's fetch; a failure goes to MagicalRecord::handleErrors.
bool MR_performFetch(const std::shared_ptr<NSFetchedResultsController>& controller);
