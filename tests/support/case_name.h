// Names for the cases of a parameterised test (the fourth argument of INSTANTIATE_TEST_SUITE_P), so
// test names say what a case is and stay the same from build to build. gtest allows letters, digits
// and '_': CaseName joins its parts with '_', writes a number's minus as 'm' and its decimal point as
// 'p', and turns any other character into '_'. CaseName("scale", 0.5f, "wait", -1) == "scale_0p5_wait_m1".
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <type_traits>

namespace munch::test {

namespace case_parts {
inline void AppendCasePart(std::string& out, const std::string& text) {
    if (!out.empty()) out += '_';
    for (char c : text) {
        const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        out += word ? c : '_';
    }
}
template <class T>
void AppendCasePart(std::string& out, const T& value) {
    if constexpr (std::is_same_v<T, bool>) {
        AppendCasePart(out, std::string(value ? "yes" : "no"));
    } else if constexpr (std::is_pointer_v<T> || std::is_array_v<T>) {
        const char* text = value;
        AppendCasePart(out, std::string(text != nullptr ? text : "none"));
    } else if constexpr (std::is_convertible_v<const T&, std::string>) {
        AppendCasePart(out, std::string(value));
    } else {
        std::ostringstream s;
        s << value;
        std::string number = s.str();
        for (char& c : number) c = c == '-' ? 'm' : c == '.' ? 'p' : c;
        AppendCasePart(out, number);
    }
}
}  // namespace case_parts

template <class... Parts>
std::string CaseName(const Parts&... parts) {
    std::string out;
    (case_parts::AppendCasePart(out, parts), ...);
    return out.empty() ? "case" : out;
}

// A case named by its `name` field.
struct ByName {
    template <class P>
    std::string operator()(const ::testing::TestParamInfo<P>& info) const {
        return CaseName(info.param.name);
    }
};

}  // namespace munch::test
