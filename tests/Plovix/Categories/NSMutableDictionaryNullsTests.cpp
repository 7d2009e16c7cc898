/*
 * Checks setObjectIfNotNil, which writes a JSON value or an optional string under a key only when
 * both the value and the key hold something. It overwrites existing entries and leaves a target
 * that is an array unchanged.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Categories/NSMutableDictionary+Nulls.h"

using nlohmann::json;

TEST(NSMutableDictionaryNullsTest, StoresOnlyWhenObjectAndKeyArePresent) {
    json dictionary = {{"id", 1}};
    setObjectIfNotNil(dictionary, json("x"), "title");
    EXPECT_EQ(dictionary["title"], "x");

    setObjectIfNotNil(dictionary, std::nullopt, "id");  // a missing object keeps what is there
    EXPECT_EQ(dictionary["id"], 1);
    // A missing key writes nothing, even with a value present.
    setObjectIfNotNil(dictionary, json(2), std::nullopt);
    EXPECT_EQ(dictionary, json({{"id", 1}, {"title", "x"}}));

    const std::optional<std::string> missingText;
    setObjectIfNotNil(dictionary, missingText, "title");
    EXPECT_EQ(dictionary["title"], "x");
    setObjectIfNotNil(dictionary, std::optional<std::string>("y"), "title");
    EXPECT_EQ(dictionary["title"], "y");

    setObjectIfNotNil(dictionary, json(nullptr), "id");  // null is an object like any other
    EXPECT_TRUE(dictionary["id"].is_null());
}

TEST(NSMutableDictionaryNullsTest, SomethingThatIsNoDictionaryIsLeftAlone) {
    json list = json::array({1});
    EXPECT_NO_THROW(setObjectIfNotNil(list, json(2), "k"));
    EXPECT_EQ(list, json::array({1}));
    // A default json is null, and the first write turns it into an object, unlike the array above.
    json empty;
    setObjectIfNotNil(empty, json(2), "k");
    EXPECT_EQ(empty, json({{"k", 2}}));
}
