// The content files' JSON reader answers as the map-based tree the loader was written against.
#include "platform/scene/json_doc.h"

#include <gtest/gtest.h>

namespace munch {
namespace {

// One document covers key order, repeated keys, number kinds and escapes. The keys arrive as b, a,
// c, b and so on, but must be listed sorted, each once.
TEST(JsonDoc, MembersInKeyOrderTheLastRepeatWinsNumbersKeepTheirKind) {
    JsonDoc doc;
    JsonError e;
    // The two large literals sit on either side of the 64-bit limit: max is 2^64 - 1 and still an
    // unsigned integer, big is one more and becomes a double.
    ASSERT_TRUE(doc.Parse(R"({"b": 1, "a": [true, null, "x\u00e9\ud83d\ude00"], "c": -2, "b": 3,
                              "big": 18446744073709551616, "max": 18446744073709551615, "r": 0.1, "tiny": 1e-400})",
                          e))
        << e.message;
    const JsonValue& root = doc.root();
    ASSERT_TRUE(root.is_object());
    std::string order;
    for (const auto& [key, value] : root.items()) order += std::string(key) + ",";
    EXPECT_EQ(order, "a,b,big,c,max,r,tiny,");
    EXPECT_EQ(root.size(), 7u) << "a repeated key counts once";
    EXPECT_EQ(root.find("b")->uint64(), 3u) << "the last of a repeated key";
    EXPECT_TRUE(root.find("b")->is_number_unsigned());
    // A negative number counts as an integer but not as unsigned, so callers must check the sign
    // kind before choosing uint64() or int64().
    EXPECT_TRUE(root.find("c")->is_number_integer());
    EXPECT_FALSE(root.find("c")->is_number_unsigned());
    EXPECT_EQ(root.find("c")->int64(), -2);
    EXPECT_TRUE(root.find("max")->is_number_unsigned());
    EXPECT_EQ(root.find("max")->uint64(), UINT64_MAX);
    EXPECT_FALSE(root.find("big")->is_number_integer()) << "beyond 64 bits: a double";
    // 2^64 is a power of two, so a double holds it exactly and exact equality is fair here.
    EXPECT_EQ(root.find("big")->number(), 18446744073709551616.0);
    EXPECT_EQ(root.find("r")->number(), 0.1);
    // Too small for a double, so it reads as zero; this is accepted, while 1e400 in the next test
    // is an error.
    EXPECT_EQ(root.find("tiny")->number(), 0.0);
    EXPECT_EQ(root.find("nope"), nullptr);
    const JsonValue& a = *root.find("a");
    ASSERT_EQ(a.size(), 3u);
    EXPECT_TRUE(a[0].is_boolean() && a[0].boolean());
    EXPECT_TRUE(a[1].is_null());
    // The first escape becomes two UTF-8 bytes; the surrogate pair joins into one code point of
    // four bytes.
    EXPECT_EQ(a[2].str(), "x\xc3\xa9\xf0\x9f\x98\x80");
    // Non-ASCII text is escaped again, and tiny is printed as 1e-400 although number() gives 0.
    EXPECT_EQ(root.dump(),
              R"({"a":[true,null,"x\u00e9\ud83d\ude00"],"b":3,"big":18446744073709551616,"c":-2,)"
              R"("max":18446744073709551615,"r":0.1,"tiny":1e-400})");
}

TEST(JsonDoc, ErrorsSayWhereAndWhat) {
    // Offsets count bytes from zero: in the first row the stray x is byte 9, and an out-of-range
    // number is reported at its first character, sign included.
    struct Row {
        const char* text;
        JsonError::Kind kind;
        size_t offset;
        const char* message;
    } rows[] = {
        {R"({"a": 1} x)", JsonError::Syntax, 9, "root must not be followed"},
        {R"({"a": 1e400})", JsonError::NumberOutOfRange, 6, "1e400"},
        {R"({"a": -1e999, "b": 2})", JsonError::NumberOutOfRange, 6, "-1e999"},
        {"{\"a\": \"\xff\"}", JsonError::Syntax, 7, "encoding"},
        {R"({"a": NaN})", JsonError::Syntax, 6, "Invalid value"},
        {R"({"a": 1,})", JsonError::Syntax, 8, "name for object member"},
    };
    for (const Row& r : rows) {
        JsonDoc doc;
        JsonError e;
        EXPECT_FALSE(doc.Parse(r.text, e)) << r.text;
        EXPECT_EQ(e.kind, r.kind) << r.text;
        EXPECT_EQ(e.offset, r.offset) << r.text;
        // Only a fragment has to match, so the rest of the wording may change.
        EXPECT_NE(e.message.find(r.message), std::string::npos) << r.text << ": " << e.message;
    }
}

}  // namespace
}  // namespace munch
