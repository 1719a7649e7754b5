// Every kind of value a damaged disk or another tool can leave under a stored key, with what each
// kind of key reads from it. Shared by the rule table (tests/flow) and the whole-game table
// (tests/level), so both judge the same values against the same expectations.
#pragma once

#include <climits>
#include <ostream>
#include <stdexcept>
#include <string>

namespace munch::test {

struct StoredValueCase {
    const char* name;
    const char* sql;  // the SQL literal written into the file; "nan" is set in memory (SQLite cannot hold it)
    int counter;      // what a counter key reads
    bool switchOn;    // what a switch key reads
    float fraction;   // what a fraction key reads
};

inline void PrintTo(const StoredValueCase& c, std::ostream* os) {
    *os << c.name;
}

inline constexpr StoredValueCase kStoredValueCases[] = {
    {"Zero", "0", 0, true, 0.0f},
    {"One", "1", 1, false, 1.0f},
    {"Seven", "7", 7, false, 1.0f},
    {"MinusOne", "-1", 0, false, 0.0f},
    {"MinusThree", "-3", 0, false, 0.0f},
    {"IntMin", "-2147483648", 0, false, 0.0f},
    {"IntMax", "2147483647", INT_MAX, false, 1.0f},
    {"Beyond32Bits", "1099511627776", 0, false, 1.0f},
    {"Int64Min", "-9223372036854775808", 0, false, 0.0f},
    {"RealInRange", "2.7", 2, false, 1.0f},
    {"RealFraction", "0.4", 0, false, 0.4f},
    {"RealZero", "0.0", 0, true, 0.0f},
    {"NegativeReal", "-0.5", 0, false, 0.0f},
    {"RealAtIntMax", "2147483647.9", INT_MAX, false, 1.0f},
    {"RealPastIntMax", "2147483648.0", 0, false, 1.0f},
    {"HugeReal", "1e300", 0, false, 1.0f},
    {"Infinity", "9e999", 0, false, 1.0f},
    {"MinusInfinity", "-9e999", 0, false, 0.0f},
    {"NaN", "nan", 0, false, 0.0f},
    {"Text", "'7'", 0, false, 0.0f},
    {"TextZero", "'0'", 0, false, 0.0f},
    {"Blob", "x'00ff'", 0, false, 0.0f},
    {"Null", "NULL", 0, false, 0.0f},
};

inline const StoredValueCase& StoredValueCaseNamed(const std::string& name) {
    for (const StoredValueCase& c : kStoredValueCases)
        if (name == c.name) return c;
    throw std::runtime_error("tests: no stored value case named " + name);
}

}  // namespace munch::test
