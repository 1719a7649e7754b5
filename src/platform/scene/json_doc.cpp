// RapidJSON's reader (strict JSON, UTF-8 checked, numbers handed over as written) feeds a builder
// that keeps each container's children in one run of the document's lists.
#include "platform/scene/json_doc.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace munch {

namespace {

int CompareKeys(std::string_view a, std::string_view b) {
    const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    if (c != 0) return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// strtod in the C locale, whatever the process's is.
double ParseDouble(const char* s) {
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
    return c != nullptr ? strtod_l(s, nullptr, c) : std::strtod(s, nullptr);
}

}  // namespace

const JsonValue& JsonValue::Null() {
    static const JsonValue null;
    return null;
}

double JsonValue::number() const {
    switch (type_) {
        case Type::Signed:
            return static_cast<double>(i_);
        case Type::Unsigned:
            return static_cast<double>(u_);
        case Type::Float:
            return d_;
        default:
            return 0.0;
    }
}

int64_t JsonValue::int64() const {
    switch (type_) {
        case Type::Signed:
            return i_;
        case Type::Unsigned:
            return static_cast<int64_t>(u_);
        case Type::Float:
            return static_cast<int64_t>(d_);
        default:
            return 0;
    }
}

uint64_t JsonValue::uint64() const {
    switch (type_) {
        case Type::Signed:
            return static_cast<uint64_t>(i_);
        case Type::Unsigned:
            return u_;
        case Type::Float:
            return static_cast<uint64_t>(d_);
        default:
            return 0;
    }
}

size_t JsonValue::size() const {
    if (is_array()) return len_;
    if (!is_object()) return 0;
    size_t unique = 0;  // a repeated key counts once, as in a map
    for (uint32_t i = 0; i < len_; ++i) {
        bool later = false;
        for (uint32_t k = i + 1; k < len_ && !later; ++k)
            later = doc_->keys_[first_ + k] == doc_->keys_[first_ + i];
        unique += later ? 0 : 1;
    }
    return unique;
}

const JsonValue& JsonValue::operator[](size_t i) const {
    if (!(is_array() || is_object()) || i >= len_) return Null();
    return doc_->nodes_[doc_->elements_[first_ + i]];
}

const JsonValue* JsonValue::find(std::string_view key) const {
    if (!is_object()) return nullptr;
    const JsonValue* found = nullptr;
    for (uint32_t i = 0; i < len_; ++i)
        if (doc_->keys_[first_ + i] == key) found = &doc_->nodes_[doc_->elements_[first_ + i]];
    return found;
}

JsonMembers::JsonMembers(const JsonValue& object) {
    if (!object.is_object() || object.len_ == 0) return;
    const JsonDoc& doc = *object.doc_;
    const uint32_t first = object.first_, n = object.len_;
    if (n > kInline) {
        heap_.resize(n);
        data_ = heap_.data();
    }
    // Insertion in key order, stable, so repeats stay in file order; the last of each run wins.
    for (uint32_t i = 0; i < n; ++i) {
        const Item item{doc.keys_[first + i], &doc.nodes_[doc.elements_[first + i]]};
        size_t at = count_;
        while (at > 0 && CompareKeys(data_[at - 1].first, item.first) > 0) {
            data_[at] = data_[at - 1];
            --at;
        }
        if (at > 0 && data_[at - 1].first == item.first) {
            // The same key again: it replaces the earlier one (the shifted tail moves back).
            data_[at - 1] = item;
            for (size_t k = at; k < count_; ++k) data_[k] = data_[k + 1];
            continue;
        }
        data_[at] = item;
        ++count_;
    }
}

void JsonValue::Dump(std::string& out, size_t limit) const {
    if (out.size() > limit) return;
    switch (type_) {
        case Type::Null:
            out += "null";
            return;
        case Type::Bool:
            out += b_ ? "true" : "false";
            return;
        case Type::Signed:
        case Type::Unsigned:
        case Type::Float:
            out.append(str_, len_);
            return;
        case Type::String: {
            static const char* hex = "0123456789abcdef";
            out += '"';
            for (size_t i = 0; i < len_ && out.size() <= limit; ++i) {
                const auto c = static_cast<unsigned char>(str_[i]);
                if (c == '"' || c == '\\') {
                    out += '\\';
                    out += static_cast<char>(c);
                } else if (c == '\n') {
                    out += "\\n";
                } else if (c == '\t') {
                    out += "\\t";
                } else if (c == '\r') {
                    out += "\\r";
                } else if (c == '\b') {
                    out += "\\b";
                } else if (c == '\f') {
                    out += "\\f";
                } else if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else if (c < 0x80) {
                    out += static_cast<char>(c);
                } else {
                    // Non-ASCII as \u escapes (UTF-16 pairs beyond the basic plane); the text is valid
                    // UTF-8, checked by the reader.
                    int extra = (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
                    uint32_t cp = c & (0x3F >> extra);
                    for (int k = 0; k < extra && i + 1 < len_; ++k)
                        cp = (cp << 6) | (static_cast<unsigned char>(str_[++i]) & 0x3F);
                    auto unit = [&](uint32_t u) {
                        out += "\\u";
                        for (int s = 12; s >= 0; s -= 4) out += hex[(u >> s) & 15];
                    };
                    if (cp >= 0x10000) {
                        cp -= 0x10000;
                        unit(0xD800 + (cp >> 10));
                        unit(0xDC00 + (cp & 0x3FF));
                    } else {
                        unit(cp);
                    }
                }
            }
            out += '"';
            return;
        }
        case Type::Array:
            out += '[';
            for (uint32_t i = 0; i < len_ && out.size() <= limit; ++i) {
                if (i) out += ',';
                (*this)[i].Dump(out, limit);
            }
            out += ']';
            return;
        case Type::Object: {
            out += '{';
            bool first = true;
            for (const auto& [key, value] : items()) {
                if (out.size() > limit) break;
                if (!first) out += ',';
                first = false;
                JsonValue k;
                k.type_ = Type::String;
                k.str_ = key.data();
                k.len_ = static_cast<uint32_t>(key.size());
                k.Dump(out, limit);
                out += ':';
                value->Dump(out, limit);
            }
            out += '}';
            return;
        }
    }
}

std::string JsonValue::dump(size_t limit) const {
    std::string out;
    Dump(out, limit);
    return out;
}

// The reader's events, into the document's lists.
struct JsonBuilder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, JsonBuilder> {
    JsonDoc& doc;
    const rapidjson::StringStream& in;
    JsonError& error;
    size_t base;                   // offset of the parsed text in the file (after a byte order mark)
    std::vector<uint32_t> open;    // indices of the containers being filled
    std::vector<size_t> openFrom;  // where each one's children start in `kids`
    std::vector<uint32_t> kids;    // children of the open containers, innermost last
    std::vector<std::string_view> kidKeys;
    std::string_view key;

    JsonBuilder(JsonDoc& d, const rapidjson::StringStream& s, JsonError& e, size_t b)
        : doc(d), in(s), error(e), base(b) {}

    std::string_view Keep(const char* s, size_t len) {
        const size_t at = doc.strings_.size();
        doc.strings_.append(s, len);
        return {doc.strings_.data() + at, len};
    }
    JsonValue& Add(JsonValue::Type type) {
        const auto index = static_cast<uint32_t>(doc.nodes_.size());
        doc.nodes_.emplace_back();
        JsonValue& v = doc.nodes_.back();
        v.type_ = type;
        v.doc_ = &doc;
        v.u_ = 0;
        if (!open.empty()) {
            kids.push_back(index);
            kidKeys.push_back(key);
        }
        return v;
    }
    bool Null() {
        Add(JsonValue::Type::Null);
        return true;
    }
    bool Bool(bool b) {
        Add(JsonValue::Type::Bool).b_ = b;
        return true;
    }
    bool RawNumber(const char* s, rapidjson::SizeType len, bool) {
        const std::string_view text = Keep(s, len);
        const char* end = text.data() + text.size();
        const bool real = text.find_first_of(".eE") != std::string_view::npos;
        JsonValue* v = nullptr;
        // Integers as signed or unsigned 64-bit values; beyond them, and for real numbers, a double.
        // from_chars rounds as strtod does; a double's overflow or underflow goes to strtod itself,
        // for its infinity (reported) or its nearest tiny value.
        if (!real && text[0] == '-') {
            int64_t x = 0;
            if (std::from_chars(text.data(), end, x).ec == std::errc())
                (v = &Add(JsonValue::Type::Signed))->i_ = x;
        } else if (!real) {
            uint64_t x = 0;
            if (std::from_chars(text.data(), end, x).ec == std::errc())
                (v = &Add(JsonValue::Type::Unsigned))->u_ = x;
        }
        if (v == nullptr) {
            double d = 0.0;
            if (std::from_chars(text.data(), end, d).ec != std::errc())
                d = ParseDouble(std::string(text).c_str());
            if (!std::isfinite(d)) {
                error.kind = JsonError::NumberOutOfRange;
                error.offset = base + in.Tell() - len;
                error.message = std::string(text);
                return false;
            }
            (v = &Add(JsonValue::Type::Float))->d_ = d;
        }
        v->str_ = text.data();
        v->len_ = len;
        return true;
    }
    bool String(const char* s, rapidjson::SizeType len, bool) {
        JsonValue& v = Add(JsonValue::Type::String);
        v.str_ = Keep(s, len).data();
        v.len_ = len;
        return true;
    }
    bool Key(const char* s, rapidjson::SizeType len, bool) {
        key = Keep(s, len);
        return true;
    }
    void Open(JsonValue::Type type) {
        Add(type);
        open.push_back(static_cast<uint32_t>(doc.nodes_.size() - 1));
        openFrom.push_back(kids.size());
    }
    void Close() {
        JsonValue& v = doc.nodes_[open.back()];
        const size_t from = openFrom.back();
        v.first_ = static_cast<uint32_t>(doc.elements_.size());
        v.len_ = static_cast<uint32_t>(kids.size() - from);
        doc.elements_.insert(doc.elements_.end(), kids.begin() + static_cast<std::ptrdiff_t>(from),
                             kids.end());
        doc.keys_.insert(doc.keys_.end(), kidKeys.begin() + static_cast<std::ptrdiff_t>(from), kidKeys.end());
        kids.resize(from);
        kidKeys.resize(from);
        open.pop_back();
        openFrom.pop_back();
    }
    bool StartObject() {
        Open(JsonValue::Type::Object);
        return true;
    }
    bool EndObject(rapidjson::SizeType) {
        Close();
        return true;
    }
    bool StartArray() {
        Open(JsonValue::Type::Array);
        return true;
    }
    bool EndArray(rapidjson::SizeType) {
        Close();
        return true;
    }
};

bool JsonDoc::Parse(const std::string& text, JsonError& error) {
    nodes_.clear();
    elements_.clear();
    keys_.clear();
    strings_.clear();
    error = JsonError{};
    size_t base = 0;
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) base = 3;  // a byte order mark
    const std::string_view body(text.c_str() + base, text.size() - base);
    // Every string and key is at most as long as its source: views into strings_ stay valid. A value
    // takes at least two bytes of text: the lists never grow (nor copy) while the file is read.
    strings_.reserve(body.size() + 1);
    nodes_.reserve(body.size() / 2 + 2);
    elements_.reserve(body.size() / 2 + 2);
    keys_.reserve(body.size() / 2 + 2);
    rapidjson::StringStream in(body.data());  // the text ends in NUL, as std::string's does
    JsonBuilder builder(*this, in, error, base);
    rapidjson::Reader reader;
    constexpr unsigned kFlags = rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
    const rapidjson::ParseResult r = reader.Parse<kFlags>(in, builder);
    if (r) {
        if (body.size() != std::strlen(body.data())) {
            // A NUL byte ends the reader's text early: what follows it was never read.
            error.kind = JsonError::Syntax;
            error.offset = base + std::strlen(body.data());
            error.message = "a NUL byte in the text";
            return false;
        }
        return true;
    }
    if (error.kind == JsonError::NumberOutOfRange) return false;
    if (r.Code() == rapidjson::kParseErrorNumberTooBig) {  // the reader's own check of an exponent
        size_t end = r.Offset();
        while (end < body.size() && std::strchr("+-.0123456789eE", body[end]) != nullptr) ++end;
        error.kind = JsonError::NumberOutOfRange;
        error.offset = base + r.Offset();
        error.message = std::string(body.substr(r.Offset(), end - r.Offset()));
        return false;
    }
    error.kind = JsonError::Syntax;
    error.offset = base + r.Offset();
    error.message = rapidjson::GetParseError_En(r.Code());
    return false;
}

}  // namespace munch
