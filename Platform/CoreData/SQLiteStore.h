#pragma once
// The store's file: one SQLite database in WAL mode with a table per entity
// (Z_PK and a column per slot) and a table per many-to-many join (Z_LEFT,
// Z_RIGHT). Opens, checks and migrates the file, reads it whole, and writes
// a save's rows in one transaction. Every statement binds its values.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "NSManagedObjectModel.h"
#include "NSPropertyValue.h"

struct NSError;

struct sqlite3;
struct sqlite3_stmt;

namespace detail {

class SQLiteStore {
public:
    explicit SQLiteStore(const NSManagedObjectModel& model);
    ~SQLiteStore();
    SQLiteStore(const SQLiteStore&) = delete;
    SQLiteStore& operator=(const SQLiteStore&) = delete;

    // Opens the file, creating it when missing, and adds the tables, columns
    // and indexes an older file lacks. A file that is not a store of ours, is
    // corrupt or comes from a newer model gives an error and is left untouched.
    [[nodiscard]] std::optional<NSError> open(const std::string& path);
    bool isOpen() const { return _db != nullptr; }
    // Closes the file, checkpointing the log.
    void close();
    // Caps the file at this many pages, as a full disk would.
    void setMaximumPageCount(long long pages);

    // Reads an entity's rows, each with its values in slot order (reused
    // from row to row). A key out of range is an error: the file is not ours.
    std::optional<NSError> readRows(
        const NSEntityDescription& entity,
        const std::function<void(std::int64_t pk, const std::vector<NSPropertyValue>&)>& row);
    // Reads a join's (left, right) pairs, each a JoinSide pair word.
    std::optional<NSError> readJoin(int join, std::vector<std::uint64_t>& pairs);

    // Writing one save: begin, the statements (each answers SQLite's result
    // code), then commit or roll back.
    [[nodiscard]] int begin();
    [[nodiscard]] int commit();
    void rollback();
    [[nodiscard]] int insert(const NSEntityDescription& entity, std::int64_t pk,
                             const std::vector<NSPropertyValue>& values);
    [[nodiscard]] int update(const NSEntityDescription& entity, std::int64_t pk, const std::vector<int>& slots,
                             const std::vector<NSPropertyValue>& values);
    [[nodiscard]] int remove(const NSEntityDescription& entity, std::int64_t pk);
    [[nodiscard]] int link(int join, std::int64_t left, std::int64_t right, bool add);

    // An error of the layer from a SQLite result code and the file's message.
    NSError error(int rc, long code, const std::string& what) const;

private:
    int exec(const std::string& sql);
    // A prepared statement kept for the file's life, reset for reuse.
    sqlite3_stmt* statement(const std::string& sql);
    int step(sqlite3_stmt* statement);
    // One-row answer of a pragma or query, or nothing on error.
    std::optional<std::string> scalar(const std::string& sql, int* rcOut = nullptr);

    std::optional<NSError> checkNames() const;
    std::optional<NSError> checkExistingFile(int& version);
    std::optional<NSError> migrate();
    std::vector<std::string> tableStatements() const;
    std::vector<std::string> columnAndIndexStatements();
    std::string insertStatement(const NSEntityDescription& entity) const;

    const NSManagedObjectModel* _model;
    sqlite3* _db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> _statements;
    std::vector<sqlite3_stmt*> _inserts;  // per entity, once prepared
    std::vector<sqlite3_stmt*> _links;    // per join, adding then removing, once prepared
};

}  // namespace detail
