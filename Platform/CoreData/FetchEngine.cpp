/*
 * Compiles a fetch request's predicate, sort descriptors and optional section key path against one
 * entity into a FetchPlan, then runs that plan over the store's rows plus the changes still
 * pending in a chain of contexts. FetchPlan::compile resolves key paths into relationship steps
 * and slots, and puts cheaper And terms first. Each entry point opens a ChainView, which locks
 * every context in the chain and the store cache. matchRows then gathers the stored matches,
 * merges in the pending matches in key order, sorts them by SortKey, and cuts them to offset and
 * limit. When the predicate and every sort read only the row's own slots, fetchRows can read
 * through NarrowRows. NarrowRows is a caller-cached copy of just those slots, stamped with the
 * store version, and it holds per-locale text ranks so that localized sorts compare integers.
 */
#include "FetchEngine.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <unordered_set>

#include <fmt/format.h>

#include "Foundation/NSError.h"
#include "Foundation/NSLocale.h"
#include "TextFolding.h"

namespace detail {

// A predicate node resolved against an entity. Kind and children mirror the source node. A
// comparison's key path becomes steps through relationships, ending at finalSlot (a slot of the
// last entity reached) or at finalToMany. The constants are folded when compiled, so evaluation
// folds only the row side.
struct CompiledPredicate {
    NSPredicate::Kind kind = NSPredicate::Kind::Constant;
    bool constant = true;
    std::vector<CompiledPredicate> children;
    std::vector<PathStep> steps;
    // Stays -1 when the path ends at a to-many relationship, or for nodes that are not
    // comparisons. remapSlots and the fast path in evaluateNode both rely on that.
    int finalSlot = -1;
    const NSRelationshipDescription* finalToMany = nullptr;
    // Set when any step or the end is to-many. Such a comparison means "some reached value
    // matches", and the And cost ordering puts it later.
    bool crossesToMany = false;
    NSPredicateOperator op = NSPredicateOperator::EqualTo;
    bool foldCase = false, foldDiacritics = false;
    // The operand of the single-value operators; values holds the list used by In.
    NSPropertyValue value;
    std::vector<NSPropertyValue> values;
};

namespace {

// Wrapped in an optional so that error-returning callers can write return keyError(...) directly.
std::optional<NSError> keyError(const std::string& key, const NSEntityDescription& entity) {
    return NSError::make(
        NSCocoaErrorDomain, NSManagedObjectValidationError,
        {{NSLocalizedDescriptionKey, fmt::format("keypath {} not found in entity {}", key, entity.name())}});
}

// Every key but the last must name a relationship of the entity reached so far. Each becomes a
// step holding either the to-many relationship or the to-one slot, and the walk moves on to its
// destination. For example, ["owner", "name"] gives one to-one step at owner's slot, then
// finalSlot set to name's slot in the destination. Steps are appended, not cleared, and on error
// finalSlot and finalToMany are left as they were.
std::optional<NSError> compilePath(const std::vector<std::string>& keys, const NSEntityDescription& root,
                                   std::vector<PathStep>& steps, int& finalSlot,
                                   const NSRelationshipDescription*& finalToMany) {
    const NSEntityDescription* e = &root;
    for (std::size_t i = 0; i + 1 < keys.size(); ++i) {
        auto* rel = e->relationshipNamed(keys[i]);
        if (!rel) return keyError(keys[i], *e);
        PathStep step;
        if (rel->isToMany)
            step.toMany = rel;
        else
            step.slot = rel->slot;
        steps.push_back(step);
        e = rel->destination;
    }
    // With no keys the loop runs zero times (0 + 1 < 0 is false). The empty case is therefore
    // caught here, before keys.back() is called.
    if (keys.empty()) return keyError("", root);
    // A key the entity has a slot for wins; only when there is none is a to-many relationship
    // accepted as the end of the path.
    if (auto slot = e->slotForKey(keys.back())) {
        finalSlot = *slot;
        return std::nullopt;
    }
    if (auto* rel = e->relationshipNamed(keys.back()); rel && rel->isToMany) {
        finalToMany = rel;
        return std::nullopt;
    }
    return keyError(keys.back(), *e);
}

// Only strings are folded, and only when at least one fold is asked for; any other value comes
// back as a copy.
NSPropertyValue foldIfText(const NSPropertyValue& v, bool c, bool d) {
    if (auto* s = std::get_if<std::string>(&v); s && (c || d)) return detail::foldText(*s, c, d);
    return v;
}

// Children are compiled first, so that the And reordering below can read each child's compiled
// fields. The first failing child aborts the whole compile with its error.
std::optional<NSError> compileNode(const NSPredicate::Node& n, const NSEntityDescription& e, CompiledPredicate& out) {
    out.kind = n.kind;
    out.constant = n.constant;
    for (const auto& c : n.children) {
        out.children.emplace_back();
        if (auto err = compileNode(*c, e, out.children.back())) return err;
    }
    // cost is 3 for any non-comparison. A comparison scores 0 for a plain slot, 1 through a to-one
    // path and 2 when crossing a to-many, plus 1 when folding. So a case-insensitive plain test
    // scores 1 and ties with a to-one path. stable_sort keeps tied terms in their written order.
    if (n.kind == NSPredicate::Kind::And) {
        // Cheap tests first: plain attributes, then to-one paths, then to-many paths and folded text.
        auto cost = [](const CompiledPredicate& c) {
            if (c.kind != NSPredicate::Kind::Comparison) return 3;
            int k = c.crossesToMany ? 2 : (c.steps.empty() ? 0 : 1);
            return k + ((c.foldCase || c.foldDiacritics) ? 1 : 0);
        };
        std::stable_sort(out.children.begin(), out.children.end(),
                         [&](const CompiledPredicate& a, const CompiledPredicate& b) { return cost(a) < cost(b); });
    }
    // Only comparisons carry a key path and operands; And, Or, Not and Constant nodes are finished
    // here.
    if (n.kind != NSPredicate::Kind::Comparison) return std::nullopt;
    if (auto err = compilePath(n.keyPath, e, out.steps, out.finalSlot, out.finalToMany)) return err;
    // True if any hop or the end is to-many; evaluateNode then goes through anyMatches instead of
    // reading one slot.
    out.crossesToMany = out.finalToMany != nullptr ||
                        std::any_of(out.steps.begin(), out.steps.end(), [](const PathStep& s) { return s.toMany; });
    out.op = n.op;
    // The options are a bit mask, so both folds can be on at once.
    out.foldCase = n.options & NSCaseInsensitivePredicateOption;
    out.foldDiacritics = n.options & NSDiacriticInsensitivePredicateOption;
    // Folding the constant once here means compareValue folds only the row's text, and
    // matchAsciiFolded can compare against t without lowering it.
    out.value = foldIfText(n.value, out.foldCase, out.foldDiacritics);
    for (const auto& v : n.values) out.values.push_back(foldIfText(v, out.foldCase, out.foldDiacritics));
    return std::nullopt;
}

// Two int64s compare directly, so values above 2^53 do not lose precision through a double. Values
// of the same alternative use the variant's ==. Anything else is equal only when numberValue gives
// a number for both, so an integer 3 equals a double 3.0, while mixed non-numeric kinds are
// unequal.
bool valuesEqual(const NSPropertyValue& a, const NSPropertyValue& b) {
    if (auto* i = std::get_if<std::int64_t>(&a))
        if (auto* j = std::get_if<std::int64_t>(&b)) return *i == *j;
    if (a.index() == b.index()) return a == b;
    auto x = numberValue(a), y = numberValue(b);
    return x && y && *x == *y;
}

// <0, 0, >0; nullopt when the two cannot be ordered.
std::optional<int> orderValues(const NSPropertyValue& a, const NSPropertyValue& b) {
    // The int64 pair comes first to keep large integers exact. Then numbers of any kind compare
    // through numberValue, and strings by bytes. Any other pairing, such as nil against a number,
    // has no order, which makes every relational operator false.
    if (auto* i = std::get_if<std::int64_t>(&a))
        if (auto* j = std::get_if<std::int64_t>(&b)) return *i < *j ? -1 : (*i > *j ? 1 : 0);
    auto x = numberValue(a), y = numberValue(b);
    if (x && y) return *x < *y ? -1 : (*x > *y ? 1 : 0);
    auto* s = std::get_if<std::string>(&a);
    auto* t = std::get_if<std::string>(&b);
    if (s && t) {
        int c = s->compare(*t);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    return std::nullopt;
}

// True for empty text, since all_of over no bytes holds.
bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A text search over ASCII text, which folds to itself (lower-cased when case
// is folded), without making the folded copy: a search runs over every row.
std::optional<bool> matchAsciiFolded(const CompiledPredicate& p, const NSPropertyValue& raw) {
    // Only the three substring operators have a fast path. nullopt tells compareValue to fall back
    // to folding a copy of the row text.
    if (p.op != NSPredicateOperator::Contains && p.op != NSPredicateOperator::BeginsWith &&
        p.op != NSPredicateOperator::EndsWith)
        return std::nullopt;
    auto* s = std::get_if<std::string>(&raw);
    auto* t = std::get_if<std::string>(&p.value);
    // Non-ASCII row text needs real folding (diacritics, multibyte case), so it falls back. When
    // only diacritics are folded, ASCII is unchanged and the comparison is exact.
    if (!s || !t || !isAscii(*s)) return std::nullopt;
    // A pattern longer than the text matches none of the three operators. This also keeps the
    // EndsWith subtraction and BeginsWith's std::equal inside s.
    if (t->size() > s->size()) return false;
    // Only the row character a is lowered; the pattern b was already folded at compile time.
    auto same = [fold = p.foldCase](char a, char b) {
        if (fold && a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        return a == b;
    };
    if (p.op == NSPredicateOperator::Contains)
        return std::search(s->begin(), s->end(), t->begin(), t->end(), same) != s->end();
    if (p.op == NSPredicateOperator::BeginsWith)
        return std::equal(t->begin(), t->end(), s->begin(), [&](char b, char a) { return same(a, b); });
    // Compares the last t->size() bytes of s with the pattern; the size check above keeps that
    // start inside s.
    return std::equal(s->end() - static_cast<long>(t->size()), s->end(), t->begin(), same);
}

// Tests p.op between the row value raw and the compiled operand. Folding applies only when raw is
// a string, into the local copy, so raw itself is never changed. An empty pattern matches all
// three substring operators: find gives 0, and both compares of zero length give 0.
bool compareValue(const CompiledPredicate& p, const NSPropertyValue& raw) {
    if (p.foldCase || p.foldDiacritics)
        if (auto matched = matchAsciiFolded(p, raw)) return *matched;
    const NSPropertyValue* v = &raw;
    NSPropertyValue folded;
    if ((p.foldCase || p.foldDiacritics) && std::holds_alternative<std::string>(raw)) {
        folded = foldIfText(raw, p.foldCase, p.foldDiacritics);
        v = &folded;
    }
    switch (p.op) {
        case NSPredicateOperator::EqualTo:
            // valuesEqual lets an integer and a double of the same value compare equal.
            return valuesEqual(*v, p.value);
        case NSPredicateOperator::NotEqualTo:
            return !valuesEqual(*v, p.value);
        case NSPredicateOperator::LessThan: {
            // An unordered pair (nullopt) makes every relational operator false, including its
            // negation's partner; for example, nil is neither < 5 nor >= 5.
            auto o = orderValues(*v, p.value);
            return o && *o < 0;
        }
        case NSPredicateOperator::LessThanOrEqualTo: {
            auto o = orderValues(*v, p.value);
            return o && *o <= 0;
        }
        case NSPredicateOperator::GreaterThan: {
            auto o = orderValues(*v, p.value);
            return o && *o > 0;
        }
        case NSPredicateOperator::GreaterThanOrEqualTo: {
            auto o = orderValues(*v, p.value);
            return o && *o >= 0;
        }
        case NSPredicateOperator::Contains:
        case NSPredicateOperator::BeginsWith:
        case NSPredicateOperator::EndsWith: {
            auto* s = std::get_if<std::string>(v);
            auto* t = std::get_if<std::string>(&p.value);
            // A non-text value on either side never matches a substring operator.
            if (!s || !t) return false;
            if (p.op == NSPredicateOperator::Contains) return s->find(*t) != std::string::npos;
            // compare takes at most t->size() bytes of s, so a shorter s yields a nonzero result
            // rather than reading past its end.
            if (p.op == NSPredicateOperator::BeginsWith) return s->compare(0, t->size(), *t) == 0;
            return s->size() >= t->size() && s->compare(s->size() - t->size(), t->size(), *t) == 0;
        }
        case NSPredicateOperator::In:
            // An empty list matches nothing.
            return std::any_of(p.values.begin(), p.values.end(),
                               [&](const NSPropertyValue& x) { return valuesEqual(*v, x); });
    }
    // Reached only for an operator not handled above.
    return false;
}

// A to-many step carries its relationship, but a to-one step carries only a slot, so its
// relationship is looked up on the current entity e.
const NSEntityDescription* destinationOf(const PathStep& s, const NSEntityDescription& e) {
    if (s.toMany) return s.toMany->destination;
    return e.relationshipForSlot(s.slot)->destination;
}

// Any value reached through the path matches.
bool anyMatches(const CompiledPredicate& p, std::size_t step, const NSManagedObjectID& id, const RowValues& vals,
                const NSEntityDescription& e, const ChainView& view) {
    // The value compared when the path breaks: a nil to-one reference, a row the view does not
    // show, or an empty final to-many. So "owner.name == nil" holds for a row without an owner.
    static const NSPropertyValue nil;
    // At the end of the steps, compare either the final slot of the current row, or each related
    // object's ID from the final to-many.
    if (step == p.steps.size()) {
        if (p.finalToMany) {
            bool any = false;
            for (auto pk : view.toMany(id, *p.finalToMany)) {
                if (compareValue(p, NSManagedObjectID(p.finalToMany->destination, pk))) return true;
                any = true;
            }
            // An empty to-many is compared once as nil; a non-empty one with no matching member is
            // false.
            return !any && compareValue(p, nil);
        }
        return compareValue(p, vals.at(p.finalSlot, view.scratch));
    }
    const auto& s = p.steps[step];
    const auto* dest = destinationOf(s, e);
    if (s.toMany) {
        // With nothing pending in the chain, the store's join index is complete, so its members
        // are walked in place. Otherwise view.toMany merges the chain's pending adds and removes
        // into a fresh vector.
        if (!view.pending && s.toMany->isManyToMany()) {
            // Straight from the store's join index, without copying it.
            const auto& join = view.store->join(s.toMany->joinIndex);
            const auto& side = s.toMany->joinIsLeft ? join.leftToRight : join.rightToLeft;
            for (auto pk : side.members(id.primaryKey())) {
                NSManagedObjectID rid(dest, pk);
                // Rows the view reports as missing (deleted in the chain or absent) are skipped
                // rather than compared as nil.
                if (auto rv = view.values(rid); rv && anyMatches(p, step + 1, rid, rv, *dest, view)) return true;
            }
            return false;
        }
        for (auto pk : view.toMany(id, *s.toMany)) {
            NSManagedObjectID rid(dest, pk);
            if (auto rv = view.values(rid); rv && anyMatches(p, step + 1, rid, rv, *dest, view)) return true;
        }
        return false;
    }
    // A to-one step reads the object ID in its slot; a null entity means a nil reference.
    const auto ref = vals.object(s.slot);
    const auto rv = ref.entity() ? view.values(ref) : RowValues();
    if (!rv) return compareValue(p, nil);
    return anyMatches(p, step + 1, ref, rv, *dest, view);
}

// And and Or stop at the first deciding child, in the order compile gave them, with cheaper tests
// first. Not uses only its first child.
bool evaluateNode(const CompiledPredicate& p, const NSManagedObjectID& id, const RowValues& vals,
                  const NSEntityDescription& e, const ChainView& view) {
    switch (p.kind) {
        case NSPredicate::Kind::Constant:
            return p.constant;
        case NSPredicate::Kind::And:
            for (const auto& c : p.children)
                if (!evaluateNode(c, id, vals, e, view)) return false;
            return true;
        case NSPredicate::Kind::Or:
            for (const auto& c : p.children)
                if (evaluateNode(c, id, vals, e, view)) return true;
            return false;
        case NSPredicate::Kind::Not:
            return !evaluateNode(p.children.at(0), id, vals, e, view);
        case NSPredicate::Kind::Comparison:
            // Fast path for a slot of the row itself, without recursion. A final to-many has
            // finalSlot -1 and so always goes through anyMatches.
            if (p.steps.empty() && p.finalSlot >= 0) return compareValue(p, vals.at(p.finalSlot, view.scratch));
            return anyMatches(p, 0, id, vals, e, view);
    }
    return false;
}

// The row a sort key is read from, after its to-one hops; empty when a hop meets nil.
RowValues sortRow(const CompiledSort& s, const RowValues& vals, const ChainView& view) {
    // Each to-one hop replaces cur with the target row. A nil hop leaves an empty row and stops,
    // so sortValue and sortKey then yield nil.
    RowValues cur = vals;
    for (const auto& step : s.steps) {
        const auto ref = cur.object(step.slot);
        cur = ref.entity() ? view.values(ref) : RowValues();
        if (!cur) break;
    }
    return cur;
}

// A sort value; a stored row's is decoded into the view's scratch.
const NSPropertyValue& sortValue(const CompiledSort& s, const RowValues& vals, const ChainView& view) {
    const auto row = sortRow(s, vals, view);
    // kNilValue stands in when a hop met nil; a stored row's value is decoded via view.scratch.
    return row ? row.at(s.slot, view.scratch) : kNilValue;
}

// A sort value reduced to what ordering needs: nil first, then numbers, texts, objects.
struct SortKey {
    // The enumerator order is the cross-kind order. compare ranks Integer as Real so that all
    // numbers intermix.
    enum Kind : std::uint8_t { Nil, Integer, Real, Text, Object, Other } kind = Nil;
    // Holds the integer, an object's primary key, or a ranked text's rank.
    std::int64_t i = 0;
    double d = 0;
    // A text; when its data is null, i is the text's rank. `owner` is the
    // text's own string when it has one.
    std::string_view s;
    const std::string* owner = nullptr;
    // Alternatives other than integer, double, string and object ID keep the default Nil kind, so
    // they sort with nil. For a text, s and owner point into v, so the key is valid only while v
    // lives.
    static SortKey of(const NSPropertyValue& v) {
        SortKey k;
        if (auto* x = std::get_if<std::int64_t>(&v)) {
            k.kind = Integer;
            k.i = *x;
        } else if (auto* y = std::get_if<double>(&v)) {
            k.kind = Real;
            k.d = *y;
        } else if (auto* t = std::get_if<std::string>(&v)) {
            k.kind = Text;
            k.s = *t;
            k.owner = t;
        } else if (auto* o = std::get_if<NSManagedObjectID>(&v)) {
            k.kind = Object;
            k.i = o->primaryKey();
        }
        return k;
    }
    // Two integers compare exactly; a mixed pair goes through double, so Integer 2 against Real
    // 2.5 gives -1. Across kinds the rank decides, putting nil first. Objects compare by primary
    // key, and Nil or Other against its own kind is equal.
    int compare(const SortKey& o) const {
        bool num = kind == Integer || kind == Real, onum = o.kind == Integer || o.kind == Real;
        if (num && onum) {
            if (kind == Integer && o.kind == Integer) return i < o.i ? -1 : (i > o.i ? 1 : 0);
            double a = kind == Integer ? static_cast<double>(i) : d,
                   b = o.kind == Integer ? static_cast<double>(o.i) : o.d;
            return a < b ? -1 : (a > b ? 1 : 0);
        }
        auto rank = [](Kind k) { return k == Integer ? Real : k; };
        if (rank(kind) != rank(o.kind)) return rank(kind) < rank(o.kind) ? -1 : 1;
        if (kind == Text) {
            // A null data pointer marks a ranked text (set by sortMatches), and two ranked texts
            // compare by rank. Otherwise the text views compare by bytes, or by collation keys
            // once collateTexts has swapped them in.
            if (!s.data() && !o.s.data()) return i < o.i ? -1 : (i > o.i ? 1 : 0);
            int c = s.compare(o.s);
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        if (kind == Object) return i < o.i ? -1 : (i > o.i ? 1 : 0);
        return 0;
    }
};

// A sort key read in place: a stored row's text stays in the row.
SortKey sortKey(const CompiledSort& s, const RowValues& vals, const ChainView& view) {
    const auto row = sortRow(s, vals, view);
    if (!row) return {};
    // Rows of changed objects carry a values vector and go through SortKey::of. Stored rows are
    // read cell by cell, so a text is a view into the row with no owner, which is why collateTexts
    // copies such texts.
    if (row.values()) return SortKey::of((*row.values())[static_cast<std::size_t>(s.slot)]);
    const auto& stored = row.stored();
    SortKey k;
    // A nil cell returns the default Nil key.
    if (stored.isNil(s.slot)) return k;
    switch (stored.kind(s.slot)) {
        case CellKind::Integer:
            k.kind = SortKey::Integer;
            k.i = stored.integer(s.slot);
            break;
        case CellKind::Real:
            k.kind = SortKey::Real;
            k.d = stored.real(s.slot);
            break;
        case CellKind::Text:
            k.kind = SortKey::Text;
            k.s = stored.text(s.slot);
            break;
        case CellKind::Object:
            k.kind = SortKey::Object;
            // An object cell's integer is the referenced primary key, which matches how
            // SortKey::of orders objects.
            k.i = stored.integer(s.slot);
            break;
    }
    return k;
}

}  // namespace

// Walks from context up through its parents, locking each context's mutex in child-to-parent
// order, and skips the context itself when includeSelf is false. pending becomes true if any
// context in the chain has changed objects or pending join edits. The store is found by walking to
// the root even when self is skipped. Its cache is held under a shared lock for the view's whole
// lifetime.
ChainView::ChainView(NSManagedObjectContext* context, bool includeSelf) {
    chain.reserve(4);
    locks.reserve(4);
    for (auto* c = context; c; c = c->_parent.get()) {
        if (c == context && !includeSelf) continue;
        locks.emplace_back(c->_mutex);
        chain.push_back(c);
        // When no context has anything pending, readers go straight to the store and skip every
        // per-context lookup.
        if (c->_changedCount || !c->_pendingJoins.empty()) pending = true;
    }
    auto* root = context;
    while (root->_parent) root = root->_parent.get();
    store = root->_coordinator.get();
    storeLock = std::shared_lock(store->cacheMutex());
}

// The chain runs from the closest context outward, so the nearest changed version wins. A deletion
// there hides the row, even if a parent or the store still has it. Contexts with no changes are
// skipped without a map lookup, and ei indexes the per-entity change maps.
RowValues ChainView::values(const NSManagedObjectID& id) const {
    if (pending) {
        auto ei = static_cast<std::size_t>(id.entity()->index());
        for (auto* c : chain) {
            if (!c->_changedCount) continue;
            auto& m = c->_changed[ei];
            auto it = m.find(id);
            if (it != m.end()) return it->second->_isDeleted ? RowValues() : RowValues(&it->second->_values);
        }
    }
    return store->row(id);
}

// Returns the destination primary keys related to owner, sorted and without duplicates.
std::vector<std::int64_t> ChainView::toMany(const NSManagedObjectID& owner,
                                            const NSRelationshipDescription& rel) const {
    std::vector<std::int64_t> out;
    const NSEntityDescription* dest = rel.destination;
    // Many-to-many starts from the store's join side for the owner.
    if (rel.isManyToMany()) {
        const auto& join = store->join(rel.joinIndex);
        const auto& base = rel.joinIsLeft ? join.leftToRight : join.rightToLeft;
        std::set<std::int64_t> set;
        const auto members = base.members(owner.primaryKey());
        set.insert(members.begin(), members.end());
        if (pending) {
            // Pending join deltas apply from the root-most context down (rbegin), so a child's
            // edit lands last and wins. For example, the store has {1,2}, the parent removes 2 and
            // the child adds it back, giving {1,2}.
            for (auto c = chain.rbegin(); c != chain.rend(); ++c) {
                auto& pendingJoins = (*c)->_pendingJoins;
                if (pendingJoins.empty()) continue;
                auto& deltas =
                    rel.joinIsLeft ? pendingJoins.byLeft(rel.joinIndex) : pendingJoins.byRight(rel.joinIndex);
                deltas.forEachOfKey(owner.primaryKey(), [&](std::int64_t pk, bool add) {
                    if (add)
                        set.insert(pk);
                    else
                        set.erase(pk);
                });
            }
        }
        // With pending changes, members the view no longer shows (deleted in the chain) are
        // dropped.
        for (auto pk : set)
            if (!pending || values(NSManagedObjectID(dest, pk))) out.push_back(pk);
        return out;
    }
    // One-to-many: the members are the rows whose to-one points back at the owner.
    int slot = rel.inverse->slot;
    const auto& table = store->table(*dest);
    // The store keeps a reverse index from slot to target key to the rows pointing there; the
    // owner's list is copied into out.
    if (auto r = table.reverse.find(slot); r != table.reverse.end())
        if (auto it = r->second.find(owner.primaryKey()); it != r->second.end()) out = it->second;
    auto pointsHere = [&](const RowValues& v) { return v && v.object(slot) == owner; };
    // Stored members are re-checked against their current values, which drops rows repointed or
    // deleted in the chain. Then every changed, non-deleted destination object whose current
    // version points here is added. values(id) judges a parent's copy by the child's version when
    // both exist.
    if (pending) {
        std::vector<std::int64_t> kept;
        for (auto pk : out)
            if (pointsHere(values(NSManagedObjectID(dest, pk)))) kept.push_back(pk);
        out.swap(kept);
        auto ei = static_cast<std::size_t>(dest->index());
        for (auto* c : chain)
            for (const auto& [id, obj] : c->_changed[ei])
                if (!obj->_isDeleted && pointsHere(values(id))) out.push_back(id.primaryKey());
    }
    // A changed object can be listed by several contexts and also be in the store list, so the
    // result is sorted and deduplicated.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Defined in this file, where CompiledPredicate is a complete type.
FetchPlan::~FetchPlan() = default;

namespace {
// Whether every comparison reads one slot of the row itself; collects those.
bool collectPlainSlots(const CompiledPredicate& p, std::set<int>& slots) {
    if (p.kind == NSPredicate::Kind::Comparison) {
        // Any path, a to-many end or a missing slot makes the whole plan unable to use narrow
        // copies. Constant nodes have no children, so all_of over them is true and they add no
        // slot. When the result is false, the slots gathered so far are discarded by the caller.
        if (!p.steps.empty() || p.finalToMany || p.finalSlot < 0) return false;
        slots.insert(p.finalSlot);
        return true;
    }
    return std::all_of(p.children.begin(), p.children.end(),
                       [&](const CompiledPredicate& c) { return collectPlainSlots(c, slots); });
}

// Rewrites each comparison's finalSlot from an entity slot number to its position in a narrow
// block. Every slot the plan reads must map to a position of at least 0, which the includes check
// in fetchRows ensures.
void remapSlots(CompiledPredicate& p, const std::vector<int>& index) {
    if (p.finalSlot >= 0) p.finalSlot = index[static_cast<std::size_t>(p.finalSlot)];
    for (auto& c : p.children) remapSlots(c, index);
}

// For each stored row, copies only the listed slots, in list order, into rows[pk]. Key 0 and
// missing rows keep an empty block, which later reads treat as no row. The store and version are
// stamped so that fetchRows can tell when the copy is stale.
std::shared_ptr<NarrowRows> makeNarrowRows(const ChainView& view, const NSEntityDescription& entity,
                                           std::vector<int> slots) {
    auto n = std::make_shared<NarrowRows>();
    n->store = view.store;
    n->version = view.store->version();
    n->entity = &entity;
    n->slots = std::move(slots);
    const auto& table = view.store->table(entity);
    n->rows.resize(table.rows.size());
    for (std::size_t pk = 1; pk < table.rows.size(); ++pk) {
        const auto row = table.row(static_cast<std::int64_t>(pk));
        if (!row) continue;
        auto& block = n->rows[pk];
        block.reserve(n->slots.size());
        for (int s : n->slots) block.push_back(row.value(s));
    }
    return n;
}

// Ranks are cached per block position for one locale, and a different locale drops them all. Ranks
// are dense and start at 1, texts with equal collation keys share a rank, and non-text cells and
// missing rows get 0. For example, texts "b", "a", "a" collate as a, a, b and get ranks 2, 1, 1.
const std::vector<std::uint32_t>& textRanks(NarrowRows& n, std::size_t index, const std::string& locale) {
    if (n.rankLocale != locale) {
        n.textRanks.clear();
        n.rankLocale = locale;
    }
    if (auto it = n.textRanks.find(index); it != n.textRanks.end()) return it->second;
    std::vector<std::size_t> pks;
    std::vector<const std::string*> texts, collated;
    for (std::size_t pk = 1; pk < n.rows.size(); ++pk)
        if (const auto& block = n.rows[pk]; !block.empty())
            if (auto* text = std::get_if<std::string>(&block[index])) {
                pks.push_back(pk);
                texts.push_back(text);
            }
    auto collation = CollationKeys::forLocale(locale);
    // The collated strings belong to the collation and are read only while lock is held, which
    // lasts to the end of this function.
    auto lock = collation->keys(texts, collated);
    std::vector<std::size_t> order(texts.size());
    for (std::size_t j = 0; j < order.size(); ++j) order[j] = j;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return *collated[a] < *collated[b]; });
    auto& ranks = n.textRanks[index];
    // Sized to the whole table so that sortMatches can index ranks directly by primary key.
    ranks.assign(n.rows.size(), 0);
    std::uint32_t rank = 0;
    const std::string* previous = nullptr;
    for (auto j : order) {
        if (!previous || *collated[j] != *previous) ++rank;
        ranks[pks[j]] = rank;
        previous = collated[j];
    }
    return ranks;
}
}  // namespace

// The plan's predicate and keys with slots numbered as in a NarrowRows block.
struct FetchPlan::Narrowed {
    // The cached copies, owned by the caller's shared pointer; the plan only borrows them for one
    // fetch.
    const NarrowRows* rows = nullptr;
    CompiledPredicate predicate;
    std::vector<CompiledSort> sorts;
    std::optional<CompiledSort> section;
    std::vector<const std::vector<std::uint32_t>*> ranks;  // per sort: the texts' ranks of a localized one
};

// Builds a new plan. On any error *out is left untouched and the partial plan is discarded.
std::optional<NSError> FetchPlan::compile(const NSFetchRequest& request, const NSEntityDescription& entity,
                                          std::shared_ptr<FetchPlan>* out,
                                          const std::optional<std::string>& sectionKeyPath) {
    std::shared_ptr<FetchPlan> plan(new FetchPlan());
    plan->_entity = &entity;
    plan->_predicate = std::make_unique<CompiledPredicate>();
    if (auto err = compileNode(request.predicate().node(), entity, *plan->_predicate)) return err;
    for (const auto& sd : request.sortDescriptors()) {
        CompiledSort s;
        s.ascending = sd.ascending();
        s.localized = sd.collation() == NSSortCollation::Localized;
        std::vector<PathStep> steps;
        const NSRelationshipDescription* toMany = nullptr;
        // A sort needs one value per row, so any to-many hop or end is rejected below.
        if (auto err = compilePath(NSSplitKeyPath(sd.key()), entity, steps, s.slot, toMany)) return err;
        if (toMany || std::any_of(steps.begin(), steps.end(), [](const PathStep& p) { return p.toMany; }))
            return NSError::make(NSCocoaErrorDomain, NSManagedObjectValidationError,
                                 {{NSLocalizedDescriptionKey, "to-many key not allowed here: " + sd.key()}});
        s.steps = std::move(steps);
        plan->_sorts.push_back(std::move(s));
    }
    if (sectionKeyPath) {
        CompiledSort s;
        const NSRelationshipDescription* toMany = nullptr;
        // The section key follows the same one-value-per-row rule as a sort key.
        if (auto err = compilePath(NSSplitKeyPath(*sectionKeyPath), entity, s.steps, s.slot, toMany)) return err;
        if (toMany || std::any_of(s.steps.begin(), s.steps.end(), [](const PathStep& p) { return p.toMany; }))
            return NSError::make(NSCocoaErrorDomain, NSManagedObjectValidationError,
                                 {{NSLocalizedDescriptionKey, "to-many key not allowed here: " + *sectionKeyPath}});
        plan->_section = std::move(s);
    }
    plan->_limit = request.fetchLimit();
    plan->_offset = request.fetchOffset();
    // plain decides whether fetchRows may use narrow copies: the predicate must be plain, and
    // every sort and the section must read the row itself. std::set gives a sorted, unique list,
    // which std::includes in fetchRows requires.
    std::set<int> slots;
    bool plain = collectPlainSlots(*plan->_predicate, slots);
    for (const auto& s : plan->_sorts) {
        plain = plain && s.steps.empty();
        slots.insert(s.slot);
    }
    if (plan->_section) {
        plain = plain && plan->_section->steps.empty();
        slots.insert(plan->_section->slot);
    }
    // _plainSlots stays empty both when the plan is not plain and when nothing is read; either way
    // fetchRows then reads stored rows directly.
    if (plain) plan->_plainSlots.assign(slots.begin(), slots.end());
    *out = std::move(plan);
    return std::nullopt;
}

// Runs the root predicate for one row against the plan's entity.
bool FetchPlan::evaluate(const NSManagedObjectID& id, const RowValues& values, const ChainView& view) const {
    return evaluateNode(*_predicate, id, values, *_entity, view);
}

// Compares two rows' sort-value arrays, one value per sort in sort order, the way the fetch orders
// them. Ties fall to the primary key, so the order is total and agrees with sortMatches.
int FetchPlan::compareOrder(const NSPropertyValue* a, std::int64_t pkA, const NSPropertyValue* b,
                            std::int64_t pkB) const {
    for (std::size_t k = 0; k < _sorts.size(); ++k) {
        auto ka = SortKey::of(a[k]), kb = SortKey::of(b[k]);
        int c = 0;
        if (_sorts[k].localized && ka.kind == SortKey::Text && kb.kind == SortKey::Text) {
            // The order a fetch gives: the texts' collation keys, not their code points.
            auto collation = CollationKeys::forLocale(NSLocale::currentLocaleIdentifier());
            std::vector<const std::string*> collated;
            // ka.owner and kb.owner point into a and b; the collated strings are read only while
            // the returned lock is held.
            auto lock = collation->keys({ka.owner, kb.owner}, collated);
            c = collated[0]->compare(*collated[1]);
            c = c < 0 ? -1 : (c > 0 ? 1 : 0);
        } else {
            c = ka.compare(kb);
        }
        // A descending sort negates the comparison; the primary-key tie-break below stays
        // ascending.
        if (c != 0) return _sorts[k].ascending ? c : -c;
    }
    return pkA < pkB ? -1 : (pkA > pkB ? 1 : 0);
}

// Narrow copies are used only when the caller passes a cache slot and the plan is plain.
FetchPlan::Rows FetchPlan::fetchRows(NSManagedObjectContext& context, bool buildObjects,
                                     std::shared_ptr<NarrowRows>* narrow) const {
    ChainView view(&context);
    std::optional<Narrowed> narrowed;
    if (narrow && !_plainSlots.empty()) {
        auto& cached = *narrow;
        // The cache is reusable when it has the same store, the same store version and the same
        // entity, and holds at least the needed slots.
        bool fresh = cached && cached->store == view.store && cached->version == view.store->version() &&
                     cached->entity == _entity &&
                     std::includes(cached->slots.begin(), cached->slots.end(), _plainSlots.begin(), _plainSlots.end());
        if (!fresh) {
            // What the last fetch read too, so that changing the sort does not copy again.
            std::set<int> slots(_plainSlots.begin(), _plainSlots.end());
            if (cached && cached->entity == _entity) slots.insert(cached->slots.begin(), cached->slots.end());
            cached = makeNarrowRows(view, *_entity, std::vector<int>(slots.begin(), slots.end()));
        }
        // index maps an entity slot number to its block position, and holds -1 for slots that are
        // not copied.
        std::vector<int> index(static_cast<std::size_t>(_entity->slotCount()), -1);
        for (std::size_t j = 0; j < cached->slots.size(); ++j)
            index[static_cast<std::size_t>(cached->slots[j])] = static_cast<int>(j);
        narrowed.emplace();
        narrowed->rows = cached.get();
        narrowed->predicate = *_predicate;
        remapSlots(narrowed->predicate, index);
        narrowed->sorts = _sorts;
        for (auto& sort : narrowed->sorts) sort.slot = index[static_cast<std::size_t>(sort.slot)];
        narrowed->section = _section;
        if (narrowed->section) narrowed->section->slot = index[static_cast<std::size_t>(narrowed->section->slot)];
        // A localized sort gets the current locale's ranks for its block position; other sorts get
        // null.
        for (const auto& sort : narrowed->sorts)
            narrowed->ranks.push_back(sort.localized ? &textRanks(*cached, static_cast<std::size_t>(sort.slot),
                                                                  NSLocale::currentLocaleIdentifier())
                                                     : nullptr);
    }
    auto matches = matchRows(view, narrowed ? &*narrowed : nullptr);
    Rows out;
    out.pks.reserve(matches.size());
    if (buildObjects) out.objects.reserve(matches.size());
    // The copies do not change: what a match was read with can be read there again.
    if (narrowed && std::all_of(matches.begin(), matches.end(), [](const Match& m) { return m.narrow; })) {
        auto kept = std::make_shared<KeptSortValues>();
        kept->rows = *narrow;
        for (const auto& sort : narrowed->sorts) kept->places.push_back(static_cast<std::size_t>(sort.slot));
        out.kept = std::move(kept);
    } else {
        out.sortValues.reserve(matches.size() * _sorts.size());
    }
    if (_section) out.sectionValues.reserve(matches.size());
    for (const auto& m : matches) {
        if (buildObjects) {
            auto o = context.materialize(m.id, view);
            // An object that cannot be materialized is skipped before its key and values are
            // pushed, so pks, objects, sortValues and sectionValues stay aligned.
            if (!o) continue;
            out.objects.push_back(std::move(o));
        }
        out.pks.push_back(m.id.primaryKey());
        if (!out.kept)
            for (const auto& sort : m.narrow ? narrowed->sorts : _sorts)
                out.sortValues.push_back(sortValue(sort, m.values, view));
        if (_section) out.sectionValues.push_back(sortValue(m.narrow ? *narrowed->section : *_section, m.values, view));
    }
    return out;
}

// Returns, for each key, the value at each kept position, flattened key by key. For example,
// places {0,2} and keys {5,7} give r5[0], r5[2], r7[0], r7[2]. nil is used when there is no cache,
// the key lies past the copies, or the block is too short (an empty block for a missing row).
std::vector<NSPropertyValue> KeptSortValues::read(const std::vector<std::int64_t>& pks) const {
    static const NSPropertyValue nil;
    std::vector<NSPropertyValue> out;
    out.reserve(pks.size() * places.size());
    for (auto pk : pks) {
        const auto at = static_cast<std::size_t>(pk);
        const auto* block = rows && at < rows->rows.size() ? &rows->rows[at] : nullptr;
        for (auto p : places) out.push_back(block && p < block->size() ? (*block)[p] : nil);
    }
    return out;
}

// Fills out[0..count) with one object per key. When materialize fails, a placeholder keeps the
// same object ID, carries a nil value for each slot, is marked invalidated, and is tied weakly to
// the context.
void FetchPlan::fault(NSManagedObjectContext& context, const NSEntityDescription& entity, const std::int64_t* pks,
                      std::size_t count, std::shared_ptr<NSManagedObject>* out) {
    ChainView view(&context);
    for (std::size_t i = 0; i < count; ++i) {
        NSManagedObjectID id(&entity, pks[i]);
        out[i] = context.materialize(id, view);
        if (out[i]) continue;
        // Deleted since the fetch, and its delete not yet reported: it keeps
        // its identity, as a fault of a deleted row does.
        auto o = NSManagedObject::makeInstance(entity.name());
        o->_objectID = id;
        o->_values.resize(static_cast<std::size_t>(entity.slotCount()));
        // The change tracking is sized to match the values, as the object's other code expects.
        o->_changed.reset(o->_values.size());
        o->_isInvalidated = true;
        o->_context = context.weak_from_this();
        o->_contextRaw = &context;
        out[i] = std::move(o);
    }
}

// The result is aligned with ids. An entry stays nullopt unless the ID is of this entity, the view
// shows its row, the row matches and it materializes. Offset and limit do not apply here.
std::vector<std::optional<FetchPlan::Candidate>> FetchPlan::probe(NSManagedObjectContext& context,
                                                                  const std::vector<NSManagedObjectID>& ids) const {
    ChainView view(&context);
    std::vector<std::optional<Candidate>> out;
    out.reserve(ids.size());
    for (const auto& id : ids) {
        out.emplace_back();
        if (id.entity() != _entity) continue;
        const auto values = view.values(id);
        if (!values || !evaluate(id, values, view)) continue;
        auto o = context.materialize(id, view);
        if (!o) continue;
        Candidate c{std::move(o), {}};
        c.sortValues.reserve(_sorts.size());
        for (const auto& s : _sorts) c.sortValues.push_back(sortValue(s, values, view));
        out.back() = std::move(c);
    }
    return out;
}

// The matched IDs in final order, after sort, offset and limit, read without narrow copies.
std::vector<NSManagedObjectID> FetchPlan::run(const ChainView& view) const {
    auto matches = matchRows(view, nullptr);
    std::vector<NSManagedObjectID> out;
    out.reserve(matches.size());
    for (const auto& m : matches) out.push_back(m.id);
    return out;
}

namespace {

// Ties keep key order.
bool byKey(std::int64_t a, std::int64_t b) { return a < b; }

// Matches come in key order; the integers of a search's matches (ranks,
// ratings) span a range not much wider than their number: counted into place,
// ties stay in key order. Nothing when they span too wide a range.
std::optional<std::vector<std::size_t>> countingOrder(const std::vector<SortKey>& keys, bool ascending) {
    // The caller passes only non-empty keys (plainIntegers requires it), so minmax_element returns
    // valid iterators.
    const auto [lowest, highest] =
        std::minmax_element(keys.begin(), keys.end(), [](const SortKey& x, const SortKey& y) { return x.i < y.i; });
    const std::int64_t low = lowest->i, high = highest->i;
    // Unsigned subtraction avoids signed overflow when low and high lie near opposite ends of
    // int64.
    const std::uint64_t span = static_cast<std::uint64_t>(high) - static_cast<std::uint64_t>(low);
    // Counting is used only when the span is below 4n + 32768; for example, 1000 keys allow a span
    // up to 35999.
    if (span >= 4 * keys.size() + 32768) return std::nullopt;
    auto bucket = [&](std::size_t i) {
        // A descending sort buckets by high - key, so the largest key lands in bucket 0.
        return static_cast<std::size_t>(ascending ? static_cast<std::uint64_t>(keys[i].i - low)
                                                  : static_cast<std::uint64_t>(high - keys[i].i));
    };
    // next[b + 1] counts bucket b, and the prefix sum then turns next[b] into bucket b's first
    // output index. The top bucket is span, so span + 2 entries are needed.
    std::vector<std::uint32_t> next(static_cast<std::size_t>(span) + 2, 0);
    for (std::size_t i = 0; i < keys.size(); ++i) ++next[bucket(i) + 1];
    for (std::size_t b = 1; b < next.size(); ++b) next[b] += next[b - 1];
    std::vector<std::size_t> order(keys.size());
    // Keys are scanned in input order, so ties keep that order, which is key order by the caller's
    // is_sorted check.
    for (std::size_t i = 0; i < keys.size(); ++i) order[next[bucket(i)]++] = i;
    return order;
}

// One key per match that compares by its integer: sorted as plain pairs.
std::vector<std::size_t> integerOrder(const std::vector<SortKey>& keys, const std::vector<std::int64_t>& pks,
                                      bool ascending) {
    // Ties are broken by primary key explicitly, because std::sort is not stable.
    struct Entry {
        std::int64_t key, pk;
        std::size_t match;
    };
    std::vector<Entry> entries(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) entries[i] = {keys[i].i, pks[i], i};
    std::sort(entries.begin(), entries.end(), [ascending](const Entry& x, const Entry& y) {
        if (x.key != y.key) return ascending ? x.key < y.key : x.key > y.key;
        return x.pk < y.pk;
    });
    std::vector<std::size_t> order(entries.size());
    for (std::size_t j = 0; j < entries.size(); ++j) order[j] = entries[j].match;
    return order;
}

// The matches' order by their keys (sorts.size() apiece), then by key.
std::vector<std::size_t> orderOf(const std::vector<SortKey>& keys, const std::vector<std::int64_t>& pks,
                                 const std::vector<CompiledSort>& sorts) {
    const std::size_t n = sorts.size();
    // One key of one kind that compares by its integer (whole numbers,
    // ranked texts, objects).
    const bool plainIntegers =
        n == 1 && !keys.empty() && keys[0].kind != SortKey::Nil && keys[0].kind != SortKey::Real &&
        std::all_of(keys.begin(), keys.end(), [&](const SortKey& k) {
            // Every key has the same kind, and texts qualify only when ranked (null data).
            return k.kind == keys[0].kind && (k.kind != SortKey::Text || !k.s.data()) && k.kind != SortKey::Other;
        });
    // Counting relies on input order to break ties, so it is tried only when the matches already
    // come in key order.
    if (plainIntegers && std::is_sorted(pks.begin(), pks.end(), byKey))
        if (auto order = countingOrder(keys, sorts[0].ascending)) return std::move(*order);
    if (plainIntegers) return integerOrder(keys, pks, sorts[0].ascending);
    // General case: each match's n keys sit side by side, at a*n to a*n+n-1, and the first
    // differing sort decides.
    std::vector<std::size_t> order(pks.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        for (std::size_t k = 0; k < n; ++k) {
            int c = keys[a * n + k].compare(keys[b * n + k]);
            if (c != 0) return sorts[k].ascending ? c < 0 : c > 0;
        }
        return pks[a] < pks[b];
    });
    return order;
}

// Texts of a localized sort that are not ranked compare by their collation
// keys instead; the keys are the collation's own, held while the returned
// lock is, from `collation`. Texts still in their stored rows are copied
// into `copies` first.
std::unique_lock<std::mutex> collateTexts(std::vector<SortKey>& keys, const std::vector<CompiledSort>& sorts,
                                          const std::vector<const std::vector<std::uint32_t>*>& ranks,
                                          std::shared_ptr<CollationKeys>& collation, std::vector<std::string>& copies) {
    const std::size_t n = sorts.size();
    collation = CollationKeys::forLocale(NSLocale::currentLocaleIdentifier());
    std::vector<std::size_t> at;
    for (std::size_t k = 0; k < n; ++k) {
        // Only localized sorts without ranks are collated; positions k, k+n, ... are taken where
        // the key holds text.
        if (!sorts[k].localized || ranks[k]) continue;
        for (std::size_t j = k; j < keys.size(); j += n)
            if (keys[j].kind == SortKey::Text) at.push_back(j);
    }
    // The exact reserve means emplace_back never reallocates, which would leave earlier owner
    // pointers into copies dangling.
    copies.reserve(
        static_cast<std::size_t>(std::count_if(at.begin(), at.end(), [&](std::size_t j) { return !keys[j].owner; })));
    std::vector<const std::string*> texts, collated;
    for (auto j : at) {
        if (!keys[j].owner) keys[j].owner = &copies.emplace_back(keys[j].s);
        texts.push_back(keys[j].owner);
    }
    auto lock = collation->keys(texts, collated);
    // Each key now views its collation key, so SortKey::compare orders them by collation. The view
    // is valid only while the lock and collation are held, which the caller keeps until ordering
    // is done.
    for (std::size_t j = 0; j < at.size(); ++j) keys[at[j]].s = *collated[j];
    return lock;
}

}  // namespace

// Lists, from closest context outward, the non-empty change maps for this entity; the list is
// empty when nothing is pending.
FetchPlan::ChangedMaps FetchPlan::changedMaps(const ChainView& view) const {
    ChangedMaps maps;
    const auto ei = static_cast<std::size_t>(_entity->index());
    if (view.pending)
        for (auto* c : view.chain)
            if (!c->_changed[ei].empty()) maps.push_back(&c->_changed[ei]);
    return maps;
}

// The objects changed in the chain that match on their changed values, by key;
// the closest context's version of an object wins.
std::vector<FetchPlan::Match> FetchPlan::pendingMatches(const ChainView& view, const ChangedMaps& changed) const {
    std::vector<Match> out;
    std::unordered_set<std::int64_t> seen;
    for (auto* m : changed)
        for (const auto& [id, obj] : *m) {
            // With one map the IDs are already unique. Otherwise the first map seen, the closest
            // context, claims the key before evaluation, so a parent's version is ignored even
            // when the closer one is deleted or fails.
            if (changed.size() > 1 && !seen.insert(id.primaryKey()).second) continue;
            // The match points at the object's own values, which stay in place while the view
            // holds the chain's locks.
            if (!obj->_isDeleted && evaluate(id, &obj->_values, view)) out.push_back({id, &obj->_values});
        }
    // Sorted by key so that matchRows can merge these with the stored matches.
    std::sort(out.begin(), out.end(),
              [](const Match& a, const Match& b) { return a.id.primaryKey() < b.id.primaryKey(); });
    return out;
}

// "relationship == object" narrows the candidates to the rows pointing at
// that object: those, or null when no term narrows them.
const std::vector<std::int64_t>* FetchPlan::indexedCandidates(const EntityTable& table) const {
    // An empty list means nothing points at that object, which differs from nullptr meaning no
    // term narrows.
    static const std::vector<std::int64_t> none;
    auto candidatesOf = [&](const CompiledPredicate& p) -> const std::vector<std::int64_t>* {
        // Only a plain EqualTo whose operand is an object ID qualifies, and its slot must be a
        // relationship slot.
        if (p.kind != NSPredicate::Kind::Comparison || !p.steps.empty() || p.op != NSPredicateOperator::EqualTo)
            return nullptr;
        auto* ref = std::get_if<NSManagedObjectID>(&p.value);
        if (!ref || !_entity->relationshipForSlot(p.finalSlot)) return nullptr;
        auto r = table.reverse.find(p.finalSlot);
        if (r == table.reverse.end()) return &none;
        auto it = r->second.find(ref->primaryKey());
        return it == r->second.end() ? &none : &it->second;
    };
    // The root itself or any direct child of an And can narrow, since every And child must hold;
    // Or is never narrowed.
    if (auto* c = candidatesOf(*_predicate)) return c;
    if (_predicate->kind == NSPredicate::Kind::And)
        for (const auto& child : _predicate->children)
            if (auto* c = candidatesOf(child)) return c;
    return nullptr;
}

// The stored rows that match, in key order, leaving out those changed in the
// chain; read through `narrowed` when given.
std::vector<FetchPlan::Match> FetchPlan::storedMatches(const ChainView& view, const Narrowed* narrowed,
                                                       const ChangedMaps& changed) const {
    std::vector<Match> matches;
    const auto& table = view.store->table(*_entity);
    // With a limit, fewer matches are expected, so the whole table is not reserved.
    if (!_limit) matches.reserve(table.count);
    // Without an order, the first `offset + limit` stored matches are all that can be answered.
    const std::size_t enough = _sorts.empty() && _limit ? _offset + _limit : 0;
    // A row changed anywhere in the chain is left to pendingMatches, which judges its current
    // version; this keeps a row from being counted twice.
    auto isTouched = [&](std::int64_t pk) {
        return std::any_of(changed.begin(), changed.end(),
                           [&](const auto* m) { return m->count(NSManagedObjectID(_entity, pk)) > 0; });
    };
    auto consider = [&](std::int64_t pk) {
        if (!changed.empty() && isTouched(pk)) return;
        NSManagedObjectID id(_entity, pk);
        if (narrowed) {
            const auto& blocks = narrowed->rows->rows;
            // A key beyond the copies, or an empty block, has no copied row and is skipped.
            if (static_cast<std::size_t>(pk) >= blocks.size()) return;
            const auto& block = blocks[static_cast<std::size_t>(pk)];
            // The match is flagged narrow, so later reads treat its slots as block positions.
            if (!block.empty() && evaluateNode(narrowed->predicate, id, &block, *_entity, view))
                matches.push_back({id, &block, true});
            return;
        }
        const auto row = table.row(pk);
        if (row && evaluate(id, row, view)) matches.push_back({id, row});
    };
    if (const auto* candidates = indexedCandidates(table)) {
        // The candidates are copied and sorted so that matches come in key order, as the full scan
        // gives, for the merge and for countingOrder.
        std::vector<std::int64_t> sorted(*candidates);
        std::sort(sorted.begin(), sorted.end());
        for (auto pk : sorted) {
            consider(pk);
            if (enough && matches.size() >= enough) break;
        }
        return matches;
    }
    // Keys start at 1; makeNarrowRows and textRanks also skip 0.
    for (std::size_t pk = 1; pk < table.rows.size(); ++pk) {
        if (table.has(pk)) consider(static_cast<std::int64_t>(pk));
        if (enough && matches.size() >= enough) break;
    }
    return matches;
}

// Localized texts compare by their ranks when every match was read through
// the narrow copies, else by their collation keys.
void FetchPlan::sortMatches(std::vector<Match>& matches, const ChainView& view, const Narrowed* narrowed) const {
    const std::size_t n = _sorts.size();
    std::vector<SortKey> keys(matches.size() * n);
    std::vector<const std::vector<std::uint32_t>*> ranks(n, nullptr);
    // Ranks are used only when every match is narrow, since texts read from changed objects have
    // no rank.
    if (narrowed && std::all_of(matches.begin(), matches.end(), [](const Match& m) { return m.narrow; }))
        ranks = narrowed->ranks;
    std::vector<std::int64_t> pks(matches.size());
    for (std::size_t i = 0; i < matches.size(); ++i) {
        pks[i] = matches[i].id.primaryKey();
        const auto& sorts = matches[i].narrow ? narrowed->sorts : _sorts;
        for (std::size_t k = 0; k < n; ++k) {
            auto& key = keys[i * n + k];
            key = sortKey(sorts[k], matches[i].values, view);
            // A ranked text gets a null view, which marks it ranked, and its rank as i.
            if (ranks[k] && key.kind == SortKey::Text) {
                key.s = {};
                key.i = (*ranks[k])[static_cast<std::size_t>(pks[i])];
            }
        }
    }
    std::shared_ptr<CollationKeys> collation;
    std::vector<std::string> copies;
    std::unique_lock<std::mutex> collationLock;
    // The collation, its lock and the copies stay alive to the end of this function, because the
    // keys view into them during orderOf.
    if (std::any_of(_sorts.begin(), _sorts.end(), [](const CompiledSort& s) { return s.localized; }))
        collationLock = collateTexts(keys, _sorts, ranks, collation, copies);
    std::vector<Match> sorted;
    sorted.reserve(matches.size());
    for (auto i : orderOf(keys, pks, _sorts)) sorted.push_back(matches[i]);
    matches.swap(sorted);
}

// Stored matches (excluding changed rows) and pending matches are each in key order; merging keeps
// key order, which is the result order when there is no sort.
std::vector<FetchPlan::Match> FetchPlan::matchRows(const ChainView& view, const Narrowed* narrowed) const {
    const auto changed = changedMaps(view);
    auto matches = storedMatches(view, narrowed, changed);
    if (!changed.empty()) {
        auto pending = pendingMatches(view, changed);
        if (!pending.empty()) {
            std::vector<Match> merged;
            merged.reserve(matches.size() + pending.size());
            std::merge(matches.begin(), matches.end(), pending.begin(), pending.end(), std::back_inserter(merged),
                       [](const Match& a, const Match& b) { return a.id.primaryKey() < b.id.primaryKey(); });
            matches.swap(merged);
        }
    }
    if (!_sorts.empty()) sortMatches(matches, view, narrowed);
    std::size_t end = matches.size();
    // For example, offset 3 with limit 2 over 10 matches gives end 5, keeping matches 3 and 4. A
    // limit of 0 means no limit.
    if (_limit) end = std::min(end, _offset + _limit);
    // An offset at or past the end yields no matches.
    if (_offset >= end) return {};
    if (end < matches.size()) matches.erase(matches.begin() + static_cast<long>(end), matches.end());
    matches.erase(matches.begin(), matches.begin() + static_cast<long>(_offset));
    return matches;
}

}  // namespace detail
