/*
 * Holds one process-wide Core Data stack behind a mutex: a coordinator, a private root saving
 * context, a main-queue default context that is its child, and a serial writer queue. Setup
 * publishes all of them together and bumps a generation counter, and cleanUp drains the writer
 * queue before dropping them and closing the coordinator. Saves run on the writer queue in fresh
 * private children of the root, refused once saves are abandoned for exit, and every failed save
 * is routed to the error handler or logged. Other threads get a cached private child of the
 * default context, rebuilt whenever the generation moves.
 */
#include "MagicalRecord.h"

#include <atomic>
#include <mutex>
#include <tuple>
#include <utility>

#include "Foundation/NSFileManager.h"
#include "Foundation/NSLog.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/Singleton.h"

namespace {

// Everything the stack shares, read and written only under stackMutex(). `generation` goes up with
// each setup and each cleanUp so per-thread contexts from an earlier stack get replaced;
// `resetRegistered` keeps the singleton-reset hook registered once per stack lifetime.
struct Stack {
    std::shared_ptr<NSManagedObjectModel> model;
    std::shared_ptr<NSPersistentStoreCoordinator> coordinator;
    std::shared_ptr<NSManagedObjectContext> root;
    std::shared_ptr<NSManagedObjectContext> defaultContext;
    dispatch_queue_t writer;
    std::function<void(const NSError&)> errorHandler;
    std::uint64_t generation = 0;
    bool resetRegistered = false;
};

std::mutex& stackMutex() {
    static std::mutex m;
    return m;
}
Stack& stack() {
    static Stack s;
    return s;
}
std::atomic<std::size_t> gBatchSize{20};
std::atomic<bool> gSavesAbandoned{false};

NSError notSetUp() {
    return NSError::make(NSCocoaErrorDomain, NSPersistentStoreNotOpenError,
                         {{NSLocalizedDescriptionKey, "The store is not set up"}});
}

struct ThreadContext {
    std::uint64_t generation = 0;
    std::shared_ptr<NSManagedObjectContext> context;
};
thread_local ThreadContext tThreadContext;

}  // namespace

void MagicalRecord::setDefaultModel(std::shared_ptr<NSManagedObjectModel> model) {
    std::lock_guard lock(stackMutex());
    if (model && !model->isFinished()) model->finish();
    stack().model = std::move(model);
}

std::shared_ptr<const NSManagedObjectModel> MagicalRecord::defaultModel() {
    std::lock_guard lock(stackMutex());
    return stack().model;
}

std::optional<NSError> MagicalRecord::setupCoreDataStackWithAutoMigratingSqliteStoreAtPath(const std::string& path) {
    // A previous stack's queued saves finish and its coordinator is closed before the new one
    // opens; the model and error handler survive this.
    cleanUp();
    std::shared_ptr<NSManagedObjectModel> model;
    {
        std::lock_guard lock(stackMutex());
        model = stack().model;
    }
    if (!model)
        return NSError::make(NSCocoaErrorDomain, NSPersistentStoreOpenError,
                             {{NSLocalizedDescriptionKey, "No managed object model"}});
    auto coordinator = std::make_shared<NSPersistentStoreCoordinator>(model);
    // Cleared so saves on the new stack are not refused by an earlier abandon.
    gSavesAbandoned = false;
    std::optional<NSError> error;
    auto folder = NSDeletingLastPathComponent(path);
    if (!folder.empty()) NSFileManager::defaultManager().createDirectoryAtPath(folder, true, nullptr);
    // On failure the contexts stand over no store: fetches find nothing, saves fail.
    if (!coordinator->addSQLiteStoreAtPath(path, &error) && !error)
        error = NSError::make(NSCocoaErrorDomain, NSPersistentStoreOpenError,
                              {{NSLocalizedDescriptionKey, "The store could not be opened"}});
    auto root = NSManagedObjectContext::contextWithCoordinator(NSManagedObjectContextConcurrencyType::PrivateQueue,
                                                               coordinator);
    root->setName("root saving context");
    auto main = NSManagedObjectContext::contextWithParent(NSManagedObjectContextConcurrencyType::MainQueue, root);
    main->setName("default context");
    root->setMergeTarget(main);
    bool registerReset = false;
    {
        std::lock_guard lock(stackMutex());
        auto& s = stack();
        s.coordinator = coordinator;
        s.root = root;
        s.defaultContext = main;
        s.writer = dispatch_queue_create("MagicalRecord.writer", DISPATCH_QUEUE_SERIAL);
        ++s.generation;
        // Decided under the lock, so only one setup registers the reset hook.
        registerReset = !s.resetRegistered;
        s.resetRegistered = true;
    }
    // A test's restart tears the stack down with the singletons.
    if (registerReset)
        detail::registerSingletonReset([] {
            MagicalRecord::cleanUp();
            std::lock_guard lock(stackMutex());
            // Cleared so the next setup registers the hook again.
            stack().resetRegistered = false;
        });
    // The error goes to the handler and is also returned to the caller.
    if (error) handleErrors(*error);
    return error;
}

bool MagicalRecord::isStackSetUp() {
    std::lock_guard lock(stackMutex());
    return stack().defaultContext != nullptr;
}

void MagicalRecord::cleanUp() {
    dispatch_queue_t writer;
    std::shared_ptr<NSPersistentStoreCoordinator> coordinator;
    {
        std::lock_guard lock(stackMutex());
        writer = stack().writer;
    }
    // An empty synchronous block waits for every save already queued. It runs outside the lock
    // because save blocks take stackMutex() themselves, through handleErrors().
    if (writer) dispatch_sync(writer, [] {});
    {
        std::lock_guard lock(stackMutex());
        auto& s = stack();
        coordinator = std::move(s.coordinator);
        s.root.reset();
        s.defaultContext.reset();
        s.writer.reset();
        ++s.generation;
    }
    // Closed outside the lock. Only this thread's cached context is dropped here; other threads
    // notice the new generation.
    if (coordinator) coordinator->close();
    tThreadContext = {};
}

void MagicalRecord::abandonSavesForExit() { gSavesAbandoned = true; }

bool MagicalRecord::savesAbandonedForExit() { return gSavesAbandoned.load(std::memory_order_relaxed); }

std::shared_ptr<NSPersistentStoreCoordinator> MagicalRecord::defaultStoreCoordinator() {
    std::lock_guard lock(stackMutex());
    return stack().coordinator;
}

dispatch_queue_t MagicalRecord::writerQueue() {
    std::lock_guard lock(stackMutex());
    return stack().writer;
}

void MagicalRecord::handleErrors(const NSError& error) {
    std::function<void(const NSError&)> handler;
    {
        std::lock_guard lock(stackMutex());
        handler = stack().errorHandler;
    }
    // The handler is copied out and called without the lock, so it may call back into this class.
    if (handler) {
        handler(error);
        return;
    }
    PLog("MagicalRecord", "Error: {} (domain {}, code {}) {}", error.localizedDescription(), error.domain, error.code,
         error.userInfo.dump());
}

void MagicalRecord::setErrorHandler(std::function<void(const NSError&)> handler) {
    std::lock_guard lock(stackMutex());
    stack().errorHandler = std::move(handler);
}

namespace {
NSError saveAbandoned() {
    return NSError::make(NSCocoaErrorDomain, NSPersistentStoreSaveError,
                         {{NSLocalizedDescriptionKey, "The save was abandoned: the program is ending"}});
}

// A save block in new private children of the root, on the writer queue.
// Each context is the block's alone and is dropped with its save, so its new
// objects' values move to the store rather than being copied.
bool runSaveBlock(const std::shared_ptr<NSManagedObjectContext>& root, const MagicalRecord::PartedSaveBlock& block,
                  bool abandonable, std::optional<NSError>* error) {
    // Checked before any context is made, so an abandoned save creates nothing.
    const bool abandoned = abandonable && MagicalRecord::savesAbandonedForExit();
    if (abandoned) {
        *error = saveAbandoned();
        return false;
    }
    MagicalRecord::SaveParts parts(root, abandonable);
    if (block) block(parts);
    // The block may already have saved earlier parts through savePart(); this saves the last
    // context.
    return parts.finish(error);
}

MagicalRecord::PartedSaveBlock inOnePart(MagicalRecord::SaveBlock block) {
    return [block = std::move(block)](MagicalRecord::SaveParts& parts) {
        // A plain block only ever sees the first context, so the whole save is one part.
        if (block) block(parts.context());
    };
}

void saveOnWriter(MagicalRecord::PartedSaveBlock block, MagicalRecord::SaveCompletion completion, bool abandonable);

// The root saving context and its writer queue, read together.
std::pair<std::shared_ptr<NSManagedObjectContext>, dispatch_queue_t> saveTargets() {
    std::lock_guard lock(stackMutex());
    // Read under one lock so both come from the same stack.
    return {stack().root, stack().writer};
}
}  // namespace

MagicalRecord::SaveParts::SaveParts(std::shared_ptr<NSManagedObjectContext> root, bool abandonable)
    : _root(std::move(root)), _abandonable(abandonable) {
    startContext();
}

MagicalRecord::SaveParts::~SaveParts() {
    if (_lock.owns_lock()) _lock.unlock();
}

void MagicalRecord::SaveParts::startContext() {
    // The previous context's lock is released before the context is replaced; each part then holds
    // its own context's mutex until the next part or destruction.
    if (_lock.owns_lock()) _lock.unlock();
    _context = NSManagedObjectContext::contextWithParent(NSManagedObjectContextConcurrencyType::PrivateQueue, _root);
    _context->setName("background save context");
    _context->setConfinedToOneSave(_abandonable ? &gSavesAbandoned : nullptr);
    _lock = std::unique_lock(_context->mutex());
}

bool MagicalRecord::SaveParts::saveContext() {
    // After one failure every later save answers false without touching the context, and `_error`
    // keeps the first error.
    if (_failed) return false;
    // A block cut short by the end of the program writes nothing more.
    if (_abandonable && savesAbandonedForExit())
        _error = saveAbandoned();
    else if (_context->save(&_error))
        return true;
    _failed = true;
    return false;
}

bool MagicalRecord::SaveParts::savePart() {
    const bool saved = saveContext();
    // A fresh context is started even after a failure, so the block can go on editing, though
    // nothing more is written.
    startContext();
    return saved;
}

bool MagicalRecord::SaveParts::finish(std::optional<NSError>* error) {
    const bool saved = saveContext();
    if (!saved && error) *error = _error;
    return saved;
}

void MagicalRecord::saveWithBlock(SaveBlock block, SaveCompletion completion) {
    saveOnWriter(inOnePart(std::move(block)), std::move(completion), false);
}

void MagicalRecord::saveWithBlockAbandonedAtExit(SaveBlock block, SaveCompletion completion) {
    saveOnWriter(inOnePart(std::move(block)), std::move(completion), true);
}

void MagicalRecord::saveInPartsAbandonedAtExit(PartedSaveBlock block, SaveCompletion completion) {
    saveOnWriter(std::move(block), std::move(completion), true);
}

namespace {
void saveOnWriter(MagicalRecord::PartedSaveBlock block, MagicalRecord::SaveCompletion completion, bool abandonable) {
    std::shared_ptr<NSManagedObjectContext> root;
    dispatch_queue_t writer;
    std::tie(root, writer) = saveTargets();
    // Without a stack the block never runs; the completion still arrives on the main queue with a
    // not-set-up error.
    if (!root || !writer) {
        if (completion) dispatch_async(dispatch_get_main_queue(), [completion] { completion(false, notSetUp()); });
        return;
    }
    // The captured root keeps the root context alive even if cleanUp runs before the block.
    dispatch_async(writer, [root, block = std::move(block), completion = std::move(completion), abandonable]() mutable {
        std::optional<NSError> error;
        const bool ok = runSaveBlock(root, block, abandonable, &error);
        // What the block held (its input, the context's objects) is freed
        // here, before the caller hears of the save.
        block = nullptr;
        // The handler is called on the writer queue, before the completion is queued on the main
        // queue.
        if (!ok && error) MagicalRecord::handleErrors(*error);
        if (completion) dispatch_async(dispatch_get_main_queue(), [completion, ok, error] { completion(ok, error); });
    });
}
}  // namespace

bool MagicalRecord::saveWithBlockAndWait(const SaveBlock& block, std::optional<NSError>* error) {
    std::shared_ptr<NSManagedObjectContext> root;
    dispatch_queue_t writer;
    std::tie(root, writer) = saveTargets();
    if (!root || !writer) {
        if (error) *error = notSetUp();
        return false;
    }
    bool ok = true;
    std::optional<NSError> err;
    // Blocks the caller until every save queued before it and this one have run; the error is
    // handed to the handler on the calling thread.
    dispatch_sync(writer, [&] { ok = runSaveBlock(root, inOnePart(block), false, &err); });
    if (!ok && err) handleErrors(*err);
    if (error) *error = err;
    return ok;
}

std::shared_ptr<NSManagedObjectContext> MR_defaultContext() {
    std::lock_guard lock(stackMutex());
    return stack().defaultContext;
}

std::shared_ptr<NSManagedObjectContext> MR_rootSavingContext() {
    std::lock_guard lock(stackMutex());
    return stack().root;
}

std::shared_ptr<NSManagedObjectContext> MR_contextForCurrentThread() {
    std::shared_ptr<NSManagedObjectContext> main;
    std::uint64_t generation;
    {
        std::lock_guard lock(stackMutex());
        main = stack().defaultContext;
        generation = stack().generation;
    }
    // The main thread always shares the default context; with no stack every thread gets null and
    // its cached context stays until a call sees a new generation.
    if (!main || NSThreadIsMainThread()) return main;
    // A cached context from an earlier setup would hang off a dropped default context, so a
    // changed generation rebuilds it.
    if (!tThreadContext.context || tThreadContext.generation != generation) {
        tThreadContext.context =
            NSManagedObjectContext::contextWithParent(NSManagedObjectContextConcurrencyType::PrivateQueue, main);
        tThreadContext.context->setName("thread context");
        tThreadContext.generation = generation;
    }
    return tThreadContext.context;
}

std::shared_ptr<NSManagedObjectContext> MR_contextWithParent(const std::shared_ptr<NSManagedObjectContext>& parent) {
    // A null parent, as before setup, gives a null context.
    if (!parent) return nullptr;
    return NSManagedObjectContext::contextWithParent(NSManagedObjectContextConcurrencyType::PrivateQueue, parent);
}

// A new private child on each call, not cached.
std::shared_ptr<NSManagedObjectContext> MR_context() { return MR_contextWithParent(MR_defaultContext()); }

namespace {
// One of the context's saves, its failure handed to the error handler too.
bool saveAndWait(const std::shared_ptr<NSManagedObjectContext>& context, std::optional<NSError>* error,
                 bool (NSManagedObjectContext::*save)(std::optional<NSError>*)) {
    // A null context counts as a missing stack and answers a not-set-up error, without calling the
    // handler.
    if (!context) {
        if (error) *error = notSetUp();
        return false;
    }
    std::optional<NSError> err;
    // `save` picks which of the context's saves runs: its own save or the one through to the
    // store.
    bool ok = ((*context).*save)(&err);
    if (!ok && err) MagicalRecord::handleErrors(*err);
    if (error) *error = err;
    return ok;
}
}  // namespace

bool MR_saveOnlySelfAndWait(const std::shared_ptr<NSManagedObjectContext>& context, std::optional<NSError>* error) {
    return saveAndWait(context, error, &NSManagedObjectContext::save);
}

bool MR_saveToPersistentStoreAndWait(const std::shared_ptr<NSManagedObjectContext>& context,
                                     std::optional<NSError>* error) {
    return saveAndWait(context, error, &NSManagedObjectContext::saveToPersistentStore);
}

void MR_observeContext(const std::shared_ptr<NSManagedObjectContext>& context,
                       const std::shared_ptr<NSManagedObjectContext>& other) {
    // `context` is registered as a save observer of `other`; nothing happens when either is null.
    if (context && other) other->addSaveObserver(context);
}

std::size_t MR_defaultBatchSize() { return gBatchSize.load(); }
// Defaults to 20; read and written atomically with no other synchronization.
void MR_setDefaultBatchSize(std::size_t size) { gBatchSize = size; }

bool MR_performFetch(const std::shared_ptr<NSFetchedResultsController>& controller) {
    // A null controller answers false with no error reported.
    if (!controller) return false;
    std::optional<NSError> error;
    bool ok = controller->performFetch(&error);
    if (!ok && error) MagicalRecord::handleErrors(*error);
    return ok;
}
