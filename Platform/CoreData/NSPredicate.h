#pragma once
// Typed predicates for fetch requests, built in C++ rather than parsed:
//   NSKeyPath("type") == 1 && NSKeyPath("isActive") == true
//   NSKeyPath("videoUnit.videoGroup.artwork.type") == 2
//   NSAnyKeyPath("categories.title") == "Drama"
//   NSKeyPath("title").contains("amelie", NSCaseInsensitivePredicateOption | NSDiacriticInsensitivePredicateOption)
// A key path that crosses a to-many relationship matches when any of the
// values it reaches matches. Text comparisons are by code point unless the
// options ask for case and accent folding.
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "NSPropertyValue.h"

class NSManagedObject;
class NSDate;

enum NSComparisonPredicateOptions : unsigned {
    NSNoPredicateOption = 0,
    NSCaseInsensitivePredicateOption = 1,
    NSDiacriticInsensitivePredicateOption = 2,
};

enum class NSPredicateOperator {
    EqualTo,
    NotEqualTo,
    LessThan,
    LessThanOrEqualTo,
    GreaterThan,
    GreaterThanOrEqualTo,
    Contains,
    BeginsWith,
    EndsWith,
    In
};

class NSPredicate {
public:
    enum class Kind { Constant, Comparison, And, Or, Not };
    struct Node {
        Kind kind = Kind::Constant;
        bool constant = true;
        std::vector<std::string> keyPath;  // split at "."
        bool any = false;
        NSPredicateOperator op = NSPredicateOperator::EqualTo;
        unsigned options = NSNoPredicateOption;
        NSPropertyValue value;
        std::vector<NSPropertyValue> values;  // In
        std::vector<std::shared_ptr<const Node>> children;
    };

    // The predicate that matches everything.
    NSPredicate();
    static NSPredicate predicateWithValue(bool value);
    static NSPredicate andPredicateWithSubpredicates(const std::vector<NSPredicate>& subpredicates);
    static NSPredicate orPredicateWithSubpredicates(const std::vector<NSPredicate>& subpredicates);
    static NSPredicate notPredicateWithSubpredicate(const NSPredicate& subpredicate);

    const Node& node() const { return *_node; }
    bool isTruePredicate() const { return _node->kind == Kind::Constant && _node->constant; }
    // A readable form for logs: (type == 1) AND (title CONTAINS[cd] "x")
    std::string predicateFormat() const;

    explicit NSPredicate(std::shared_ptr<const Node> node) : _node(std::move(node)) {}

private:
    std::shared_ptr<const Node> _node;
};

NSPredicate operator&&(const NSPredicate& a, const NSPredicate& b);
NSPredicate operator||(const NSPredicate& a, const NSPredicate& b);
NSPredicate operator!(const NSPredicate& a);

// A value a predicate compares against.
struct NSPredicateArgument {
    NSPropertyValue value;
    NSPredicateArgument(std::nullptr_t) {}
    NSPredicateArgument(bool b) : value(std::int64_t{b ? 1 : 0}) {}
    // Enumerations compare as their numbers (never as a bool).
    template <typename T,
              std::enable_if_t<(std::is_integral_v<T> && !std::is_same_v<T, bool>) || std::is_enum_v<T>, int> = 0>
    NSPredicateArgument(T i) : value(static_cast<std::int64_t>(i)) {}
    template <typename T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
    NSPredicateArgument(T d) : value(static_cast<double>(d)) {}
    NSPredicateArgument(const char* s) : value(std::string(s)) {}
    NSPredicateArgument(std::string s) : value(std::move(s)) {}
    NSPredicateArgument(std::string_view s) : value(std::string(s)) {}
    NSPredicateArgument(const NSDate& d);
    NSPredicateArgument(const NSManagedObjectID& id) : value(id) {}
    NSPredicateArgument(const std::shared_ptr<NSManagedObject>& object);
    template <typename T, std::enable_if_t<std::is_base_of_v<NSManagedObject, T>, int> = 0>
    NSPredicateArgument(const std::shared_ptr<T>& object)
        : NSPredicateArgument(std::static_pointer_cast<NSManagedObject>(object)) {}
    template <typename T>
    NSPredicateArgument(const std::optional<T>& v) : NSPredicateArgument(nullptr) {
        if (v) *this = NSPredicateArgument(*v);
    }
    NSPredicateArgument(NSPropertyValue v) : value(std::move(v)) {}
};

// The left-hand side of a comparison: a key path of the fetched entity.
class NSKeyPath {
public:
    explicit NSKeyPath(std::string_view path, bool any = false);

    NSPredicate operator==(NSPredicateArgument v) const { return compare(NSPredicateOperator::EqualTo, std::move(v)); }
    NSPredicate operator!=(NSPredicateArgument v) const {
        return compare(NSPredicateOperator::NotEqualTo, std::move(v));
    }
    NSPredicate operator<(NSPredicateArgument v) const { return compare(NSPredicateOperator::LessThan, std::move(v)); }
    NSPredicate operator<=(NSPredicateArgument v) const {
        return compare(NSPredicateOperator::LessThanOrEqualTo, std::move(v));
    }
    NSPredicate operator>(NSPredicateArgument v) const {
        return compare(NSPredicateOperator::GreaterThan, std::move(v));
    }
    NSPredicate operator>=(NSPredicateArgument v) const {
        return compare(NSPredicateOperator::GreaterThanOrEqualTo, std::move(v));
    }

    NSPredicate contains(std::string text, unsigned options = NSNoPredicateOption) const;
    NSPredicate beginsWith(std::string text, unsigned options = NSNoPredicateOption) const;
    NSPredicate endsWith(std::string text, unsigned options = NSNoPredicateOption) const;
    NSPredicate equals(std::string text, unsigned options) const;
    NSPredicate in(std::vector<NSPredicateArgument> values) const;

    NSPredicate compare(NSPredicateOperator op, NSPredicateArgument v, unsigned options = NSNoPredicateOption) const;

private:
    std::vector<std::string> _path;
    bool _any;
};

// ANY key-path: the path crosses a to-many relationship.
inline NSKeyPath NSAnyKeyPath(std::string_view path) { return NSKeyPath(path, true); }

// Splits "a.b.c" into its keys.
std::vector<std::string> NSSplitKeyPath(std::string_view path);
