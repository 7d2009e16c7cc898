#pragma once
// A small model for testing the object store on its own:
// Author 1-n Book n-m Tag.
#include <memory>
#include <string>

#include "CoreData/NSManagedObject.h"
#include "CoreData/NSManagedObjectModel.h"

struct Author : NSManagedObject {
    static std::string entityName() { return "Author"; }
};
struct Book : NSManagedObject {
    static std::string entityName() { return "Book"; }
};
struct Tag : NSManagedObject {
    static std::string entityName() { return "Tag"; }
};

// version 1 lacks Author.age and the Tag entity; version 2 is complete.
std::shared_ptr<NSManagedObjectModel> StoreTestModel(int version = 2);
