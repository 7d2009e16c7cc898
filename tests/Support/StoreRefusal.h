#pragma once
// A store file that takes no more changes to some entities: a trigger per
// table refuses every insert, update and delete, as a full or broken disk
// would, while the object lives. The application's own connection sees the
// triggers at its next statement.
#include <string>
#include <vector>

class StoreRefusal {
public:
    explicit StoreRefusal(std::vector<std::string> entities);
    ~StoreRefusal();
    StoreRefusal(const StoreRefusal&) = delete;
    StoreRefusal& operator=(const StoreRefusal&) = delete;

private:
    std::vector<std::string> _entities;
};
