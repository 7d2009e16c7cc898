/*
 * Builds a small object model in version 1 or 2 for store tests and registers the Author, Book and
 * Tag classes, so objects of these entities are made as those subclasses. Version 2 adds
 * Author.age and a Tag entity linked to Book in both directions.
 */
#include "Support/StoreTestModel.h"

std::shared_ptr<NSManagedObjectModel> StoreTestModel(int version) {
    NSManagedObject::registerEntityClass("Author", [] { return std::make_shared<Author>(); });
    NSManagedObject::registerEntityClass("Book", [] { return std::make_shared<Book>(); });
    NSManagedObject::registerEntityClass("Tag", [] { return std::make_shared<Tag>(); });
    auto model = std::make_shared<NSManagedObjectModel>(version);
    auto& author = model->addEntity("Author")
                       .attribute("name", NSAttributeType::String)
                       .attribute("rating", NSAttributeType::Double)
                       .attribute("active", NSAttributeType::Boolean, std::int64_t{1})
                       .attribute("born", NSAttributeType::Date)
                       .toMany("books", "Book", "author");
    // Any version of 2 or more gets the full model.
    if (version >= 2) author.attribute("age", NSAttributeType::Integer64);
    auto& book = model->addEntity("Book")
                     .attribute("title", NSAttributeType::String)
                     .attribute("year", NSAttributeType::Integer64)
                     .attribute("price", NSAttributeType::Float)
                     .toOne("author", "Author", "books");
    if (version >= 2) {
        book.toMany("tags", "Tag", "books");
        // Each relationship names its inverse: Book.tags pairs with Tag.books, as Author.books
        // pairs with Book.author.
        model->addEntity("Tag").attribute("name", NSAttributeType::String, {}, true).toMany("books", "Book", "tags");
    }
    // Called only once every entity and relationship has been added.
    model->finish();
    return model;
}
