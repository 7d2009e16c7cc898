/*
 * Tests CatalogueList built two ways: from JSON text through fromText, and from an already decoded
 * array. Both must report the same size, skip the same entries and hand the same values to
 * consume. Text that is not one complete JSON array is rejected, and a non-array value or default
 * construction gives an empty list.
 */
#include <gtest/gtest.h>

#include "Foundation/JSON.h"
#include "Managers/CatalogueList.h"

using nlohmann::json;

namespace {

// Drains a list through consume, moving each entry into the result; the callback always returns
// true, so consume must report that it read to the end.
json entries(CatalogueList& list) {
    json seen = json::array();
    EXPECT_TRUE(list.consume([&](json& entry) {
        seen.push_back(std::move(entry));
        return true;
    }));
    return seen;
}

// Mixed entry kinds (objects, a string, a number, null) show that no entry is dropped for its
// shape, since the "all" case expects the list unchanged.
const json kList = json::array({{{"id", 0}}, "one", 2, {{"id", 3}, {"cats", "1#"}}, nullptr, {{"id", 5}}});

// The decoded list and its text hand on the same entries, with the same ones left out.
TEST(CatalogueListTest, DecodedAndTextListsHandOnTheSameEntries) {
    struct Case {
        const char* what;
        std::size_t first;
        std::vector<std::size_t> later;
        json expected;
    };
    // skipEntries drops the first entries and the listed later indices: with first 2 and later {5,
    // 3, 5, 1, 99}, index 1 is already gone, 5 repeats and 99 is out of range, leaving indices 2
    // and 4, the values 2 and null.
    const std::vector<Case> cases = {
        {"all", 0, {}, kList},
        {"first two", 2, {}, json::array({2, kList[3], nullptr, kList[5]})},
        {"first two and two later, unsorted, repeated, out of range", 2, {5, 3, 5, 1, 99}, json::array({2, nullptr})},
        {"more than there are", 10, {}, json::array()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto text = CatalogueList::fromText(JSONStringFromValue(kList));
        ASSERT_TRUE(text);
        CatalogueList decoded(kList);
        for (CatalogueList* list : {&*text, &decoded}) {
            EXPECT_EQ(list->size(), kList.size());
            list->skipEntries(c.first, c.later);
            EXPECT_EQ(list->size(), c.expected.size());
            EXPECT_EQ(list->empty(), c.expected.empty());
            EXPECT_EQ(entries(*list), c.expected);
        }
    }
}

TEST(CatalogueListTest, TextIsCheckedAndInspectedOnceWhenRead) {
    json inspected = json::array();
    // The inspector sees each entry during fromText, before any consume call.
    auto list = CatalogueList::fromText(R"([{"id": 1}, 2])", [&](json& entry) { inspected.push_back(entry); });
    ASSERT_TRUE(list);
    EXPECT_EQ(inspected, json::array({{{"id", 1}}, 2}));
    EXPECT_EQ(list->size(), 2u);

    for (const char* text : {"", "{\"id\": 1}", "[1, 2", "null", "[1] x"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(CatalogueList::fromText(text));
    }
    EXPECT_TRUE(CatalogueList(json::object({{"id", 1}})).empty());
    EXPECT_TRUE(CatalogueList().empty());
}

TEST(CatalogueListTest, ReadingStopsWhenTheImportAsks) {
    auto text = CatalogueList::fromText(JSONStringFromValue(kList));
    ASSERT_TRUE(text);
    CatalogueList decoded(kList);
    for (CatalogueList* list : {&*text, &decoded}) {
        json seen = json::array();
        EXPECT_FALSE(list->consume([&](json& entry) {
            seen.push_back(entry);
            // Returning false at the third entry stops consume, which then reports false.
            return seen.size() < 3;
        }));
        EXPECT_EQ(seen, json::array({kList[0], "one", 2}));
    }
}

}  // namespace
