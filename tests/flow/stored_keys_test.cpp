// The one rule per stored key, on every kind of value a damaged or foreign store can hold: each key
// of the catalogue reads the same sane value from the file (text, blobs, nulls, 64-bit integers,
// reals, infinities) and from memory (NaN, which SQLite cannot hold), reading writes nothing, and the
// writers saturate instead of wrapping.
#include "flow/stored_keys.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "platform/services/store.h"
#include "support/bad_stored_values.h"
#include "support/raw_store.h"
#include "support/temp_dir.h"

namespace munch {
namespace {

using test::TempDir;

using test::StoredValueCase;

class StoredKeyRules : public ::testing::TestWithParam<StoredValueCase> {};

TEST_P(StoredKeyRules, EveryKeyReadsItsSaneValueAndReadingWritesNothing) {
    const StoredValueCase& c = GetParam();
    TempDir data;
    // The bad value is put into the file under each key before the store opens it, so the store
    // meets it while loading. The NaN case is left out here and set in memory below.
    for (const keys::AnyKey& k : keys::kAll) {
        if (std::string(c.sql) != "nan") test::WriteRawStoreValue(data.path(), k.name, c.sql);
    }
    Store store(data.path(), [](LogLevel, const std::string&) {});
    if (std::string(c.sql) == "nan") {
        for (const keys::AnyKey& k : keys::kAll)
            store.SetFloat(k.name, std::numeric_limits<float>::quiet_NaN());
    }
    // Describes a stored value by its kind and both numbers, using Peek so that no reading rule is
    // applied. Text is compared because NaN is not equal to itself, and a fixed word for it avoids
    // differences in how its sign is printed.
    auto raw = [&](const char* key) {
        const Store::Stored s = store.Peek(key);
        return std::to_string(static_cast<int>(s.kind)) + "/" + std::to_string(s.i) + "/" +
               (std::isnan(s.f) ? std::string("nan") : std::to_string(s.f));
    };
    for (const keys::AnyKey& k : keys::kAll) {
        SCOPED_TRACE(k.name);
        const std::string before = raw(k.name);
        // A case carries one expected result per kind of key, and the typed key is rebuilt from
        // the catalogue's name so that the matching ReadStored overload is chosen.
        switch (k.kind) {
            case keys::Kind::Counter:
                EXPECT_EQ(ReadStored(store, CounterKey{k.name}), c.counter);
                break;
            case keys::Kind::Switch:
                EXPECT_EQ(ReadStored(store, SwitchKey{k.name}), c.switchOn);
                break;
            case keys::Kind::Fraction:
                EXPECT_FLOAT_EQ(ReadStored(store, FractionKey{k.name}), c.fraction);
                break;
        }
        EXPECT_EQ(raw(k.name), before) << "reading changed the stored value";
    }
    // A read that wrote back the same value would pass the comparison above, so pending writes are
    // checked as well.
    EXPECT_TRUE(store.allWritten()) << "reading queued a write";
}

INSTANTIATE_TEST_SUITE_P(Table, StoredKeyRules, ::testing::ValuesIn(test::kStoredValueCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoredKeyRules, AbsentKeysReadAsAFreshInstall) {
    Store store({});
    EXPECT_EQ(ReadStored(store, keys::kCurrentLevel), 0);
    EXPECT_TRUE(ReadStored(store, keys::kMusic));
    EXPECT_EQ(ReadStored(store, keys::kLastFill), 0.0f);
}

// delta has 64 bits so that a row can add more than an int holds, such as four times INT_MAX.
struct SumCase {
    int64_t stored;
    int64_t delta;
    int result;
};

// Both the returned sum and the stored one are checked, so a caller may show the result without
// reading the key again. The sum must be held to 0 and INT_MAX after adding: 5 - 10 gives -5 and
// is stored as 0.
TEST(StoredKeyRules, CountersSaturateInsteadOfWrapping) {
    const SumCase cases[] = {
        {0, 1, 1},
        {INT_MAX, 1, INT_MAX},
        {INT_MAX - 1, 1, INT_MAX},
        {5, -10, 0},
        {5, INT_MIN, 0},
        {0, INT_MAX, INT_MAX},
        {100, int64_t{INT_MAX} * 4, INT_MAX},
        {-1, 1, 1},  // a damaged -1 reads 0: the sum counts on from the read value
    };
    for (const SumCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " + " + std::to_string(c.delta));
        Store store({});
        store.SetInt(keys::kCoins.name, static_cast<int>(std::clamp<int64_t>(c.stored, INT_MIN, INT_MAX)));
        EXPECT_EQ(AddStored(store, keys::kCoins, c.delta), c.result);
        EXPECT_EQ(store.GetInt(keys::kCoins.name), c.result);
    }
    Store store({});
    WriteStored(store, keys::kLastSkin, -4);
    EXPECT_EQ(store.GetInt(keys::kLastSkin.name), 0);
    // 2 to the power of 40 has its low 32 bits all zero, so cutting it down to an int would store
    // 0; INT_MAX shows that it was limited instead.
    WriteStored(store, keys::kLastSkin, int64_t{1} << 40);
    EXPECT_EQ(store.GetInt(keys::kLastSkin.name), INT_MAX);
}

TEST(StoredKeyRules, FractionsAndSwitchesStoreOnlySaneValues) {
    Store store({});
    WriteStored(store, keys::kLastFill, std::numeric_limits<float>::quiet_NaN());
    // The default of -1 tells a stored 0 from a missing key: if the NaN had merely been ignored,
    // -1 would come back.
    EXPECT_EQ(store.GetFloat(keys::kLastFill.name, -1.0f), 0.0f);
    WriteStored(store, keys::kLastFill, 1.5f);
    EXPECT_EQ(store.GetFloat(keys::kLastFill.name), 1.0f);
    WriteStored(store, keys::kLastFill, 0.6f);
    // Compared exactly because limiting a value already in range must not alter it.
    EXPECT_EQ(store.GetFloat(keys::kLastFill.name), 0.6f) << "in-range values are stored bit for bit";
    WriteStored(store, keys::kSFX, false);
    EXPECT_EQ(store.GetInt(keys::kSFX.name, -1), 1);
    WriteStored(store, keys::kSFX, true);
    // On is written as an explicit 0 and not by removing the key; the default of -1 would reveal a
    // removal.
    EXPECT_EQ(store.GetInt(keys::kSFX.name, -1), 0);
}

}  // namespace
}  // namespace munch
