/*
 * Builds predicate trees out of Node values held as shared_ptr to const, and prints them back as
 * text for logs. NSKeyPath comparisons make Comparison leaves. The combinators and the &&, || and
 * ! operators wrap those leaves in And, Or and Not nodes, and compound folds nested nodes of the
 * same kind into one level. Copying a sub-predicate into a new parent copies only its top Node;
 * the children below it stay shared between both trees. predicateFormat walks the tree recursively
 * through format, opText and formatValue.
 */
#include "NSPredicate.h"

#include <fmt/format.h>

#include "Foundation/NSDate.h"
#include "NSManagedObject.h"

namespace {

// A new Node is a TRUEPREDICATE constant, because constant defaults to true; each caller sets only
// the fields its kind uses.
std::shared_ptr<NSPredicate::Node> makeNode(NSPredicate::Kind kind) {
    auto n = std::make_shared<NSPredicate::Node>();
    n->kind = kind;
    return n;
}

// Example: (a && b) && c gives And[a, b, c] rather than And[And[a, b], c]. One level of flattening
// per sub-predicate is enough for subs that were themselves built through compound, since those
// are already flat.
NSPredicate compound(NSPredicate::Kind kind, const std::vector<NSPredicate>& subs) {
    auto n = makeNode(kind);
    for (const auto& s : subs) {
        // Flatten nested compounds of the same kind.
        if (s.node().kind == kind)
            n->children.insert(n->children.end(), s.node().children.begin(), s.node().children.end());
        else
            n->children.push_back(std::make_shared<NSPredicate::Node>(s.node()));
    }
    return NSPredicate(n);
}

// Strings are wrapped in double quotes as they are, reals print through fmt's default format, and
// the last alternative, an NSManagedObjectID, prints as its URI representation.
std::string formatValue(const NSPropertyValue& v) {
    return std::visit(
        [](const auto& x) -> std::string {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "nil";
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return std::to_string(x);
            else if constexpr (std::is_same_v<T, double>)
                return fmt::format("{}", x);
            else if constexpr (std::is_same_v<T, std::string>)
                return "\"" + x + "\"";
            else
                return x.URIRepresentation();
        },
        v);
}

const char* opText(NSPredicateOperator op) {
    switch (op) {
        case NSPredicateOperator::EqualTo:
            return "==";
        case NSPredicateOperator::NotEqualTo:
            return "!=";
        case NSPredicateOperator::LessThan:
            return "<";
        case NSPredicateOperator::LessThanOrEqualTo:
            return "<=";
        case NSPredicateOperator::GreaterThan:
            return ">";
        case NSPredicateOperator::GreaterThanOrEqualTo:
            return ">=";
        case NSPredicateOperator::Contains:
            return "CONTAINS";
        case NSPredicateOperator::BeginsWith:
            return "BEGINSWITH";
        case NSPredicateOperator::EndsWith:
            return "ENDSWITH";
        case NSPredicateOperator::In:
            return "IN";
    }
    // Reached only for a value outside the enumerators, since every case returns.
    return "?";
}

// Each child of And or Or is parenthesized, so nesting stays readable: And[type == 1, Or[a == 2, b
// == 3]] prints as (type == 1) AND ((a == 2) OR (b == 3)).
std::string format(const NSPredicate::Node& n) {
    switch (n.kind) {
        case NSPredicate::Kind::Constant:
            return n.constant ? "TRUEPREDICATE" : "FALSEPREDICATE";
        case NSPredicate::Kind::Not:
            // at(0) throws std::out_of_range for a Not node without a child;
            // notPredicateWithSubpredicate always gives it exactly one.
            return "NOT (" + format(*n.children.at(0)) + ")";
        case NSPredicate::Kind::And:
        case NSPredicate::Kind::Or: {
            std::string out;
            for (const auto& c : n.children) {
                if (!out.empty()) out += n.kind == NSPredicate::Kind::And ? " AND " : " OR ";
                out += "(" + format(*c) + ")";
            }
            return out;
        }
        case NSPredicate::Kind::Comparison: {
            std::string path;
            for (const auto& k : n.keyPath) path += (path.empty() ? "" : ".") + k;
            std::string opts;
            if (n.options & NSCaseInsensitivePredicateOption) opts += "c";
            if (n.options & NSDiacriticInsensitivePredicateOption) opts += "d";
            // Puts together the ANY prefix, the dotted path, the operator and the option letters,
            // e.g. ANY categories.title ==[c] "Drama", or CONTAINS[cd] when both option bits are
            // set.
            std::string out =
                (n.any ? "ANY " : "") + path + " " + opText(n.op) + (opts.empty() ? "" : "[" + opts + "]") + " ";
            // An In comparison prints its list instead of the single value field, e.g. type IN {1,
            // 2}.
            if (n.op == NSPredicateOperator::In) {
                out += "{";
                for (std::size_t i = 0; i < n.values.size(); ++i) out += (i ? ", " : "") + formatValue(n.values[i]);
                return out + "}";
            }
            return out + formatValue(n.value);
        }
    }
    return "";
}

}  // namespace

// Dates compare as the seconds since 1970 that timeIntervalSince1970 gives, the form dates take as
// stored values.
NSPredicateArgument::NSPredicateArgument(const NSDate& d) : value(d.timeIntervalSince1970()) {}

// A null object leaves the value nil, so the comparison is made against nil.
NSPredicateArgument::NSPredicateArgument(const std::shared_ptr<NSManagedObject>& object) {
    if (object) value = object->objectID();
}

// The default node is a true constant, so a default-constructed predicate matches everything.
NSPredicate::NSPredicate() : _node(makeNode(Kind::Constant)) {}

NSPredicate NSPredicate::predicateWithValue(bool value) {
    auto n = makeNode(Kind::Constant);
    n->constant = value;
    return NSPredicate(n);
}

// With no subpredicates the result is TRUEPREDICATE, and a single one is returned as it is,
// without a wrapping And node.
NSPredicate NSPredicate::andPredicateWithSubpredicates(const std::vector<NSPredicate>& subs) {
    if (subs.empty()) return NSPredicate();
    if (subs.size() == 1) return subs.front();
    return compound(Kind::And, subs);
}

// The empty Or is FALSEPREDICATE, the identity for Or, just as TRUEPREDICATE is for And.
NSPredicate NSPredicate::orPredicateWithSubpredicates(const std::vector<NSPredicate>& subs) {
    if (subs.empty()) return predicateWithValue(false);
    if (subs.size() == 1) return subs.front();
    return compound(Kind::Or, subs);
}

// Nothing is simplified: !!p stays two Not nodes around p.
NSPredicate NSPredicate::notPredicateWithSubpredicate(const NSPredicate& sub) {
    auto n = makeNode(Kind::Not);
    n->children.push_back(std::make_shared<Node>(sub.node()));
    return NSPredicate(n);
}

std::string NSPredicate::predicateFormat() const { return format(*_node); }

// Goes through the combinator, so a && b && c flattens into one And with three children.
NSPredicate operator&&(const NSPredicate& a, const NSPredicate& b) {
    return NSPredicate::andPredicateWithSubpredicates({a, b});
}
NSPredicate operator||(const NSPredicate& a, const NSPredicate& b) {
    return NSPredicate::orPredicateWithSubpredicates({a, b});
}
NSPredicate operator!(const NSPredicate& a) { return NSPredicate::notPredicateWithSubpredicate(a); }

// Example: "a.b" finds the dot at 1, takes "a", restarts at 2 and takes the rest, "b". Every dot
// splits, so "" gives one empty key and "a..b" gives "a", "", "b".
std::vector<std::string> NSSplitKeyPath(std::string_view path) {
    std::vector<std::string> keys;
    std::size_t start = 0;
    while (true) {
        auto dot = path.find('.', start);
        keys.emplace_back(path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return keys;
}

NSKeyPath::NSKeyPath(std::string_view path, bool any) : _path(NSSplitKeyPath(path)), _any(any) {}

// The argument's value is moved into the leaf; options holds bit flags from
// NSComparisonPredicateOptions.
NSPredicate NSKeyPath::compare(NSPredicateOperator op, NSPredicateArgument v, unsigned options) const {
    auto n = makeNode(NSPredicate::Kind::Comparison);
    n->keyPath = _path;
    n->any = _any;
    n->op = op;
    n->options = options;
    n->value = std::move(v.value);
    return NSPredicate(n);
}

NSPredicate NSKeyPath::contains(std::string text, unsigned options) const {
    return compare(NSPredicateOperator::Contains, std::move(text), options);
}
NSPredicate NSKeyPath::beginsWith(std::string text, unsigned options) const {
    return compare(NSPredicateOperator::BeginsWith, std::move(text), options);
}
NSPredicate NSKeyPath::endsWith(std::string text, unsigned options) const {
    return compare(NSPredicateOperator::EndsWith, std::move(text), options);
}
NSPredicate NSKeyPath::equals(std::string text, unsigned options) const {
    return compare(NSPredicateOperator::EqualTo, std::move(text), options);
}
// Takes no options, so an In leaf keeps NSNoPredicateOption, and its values go into the values
// list rather than value.
NSPredicate NSKeyPath::in(std::vector<NSPredicateArgument> values) const {
    auto n = makeNode(NSPredicate::Kind::Comparison);
    n->keyPath = _path;
    n->any = _any;
    n->op = NSPredicateOperator::In;
    for (auto& v : values) n->values.push_back(std::move(v.value));
    return NSPredicate(n);
}
