// A read-only JSON document for content files, parsed by RapidJSON's reader (the scene files'
// parse was most of a start's CPU through nlohmann's tree) into one block of nodes. It answers as
// the nlohmann tree the loader was written against did: an object's members in key order with the
// last of a repeated key winning, integers as signed or unsigned 64-bit values when they fit (else
// doubles, read by strtod), and numbers beyond a double reported. Values live as long as the
// document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace munch {

class JsonDoc;
class JsonValue;

// An object's members in key order, one per key: a few kept inline (no allocation for the usual
// small object). Made only as a return value; lives no longer than its document.
class JsonMembers {
  public:
    using Item = std::pair<std::string_view, const JsonValue*>;
    const Item* begin() const { return data_; }
    const Item* end() const { return data_ + count_; }
    size_t size() const { return count_; }
    JsonMembers(const JsonMembers&) = delete;
    JsonMembers& operator=(const JsonMembers&) = delete;

  private:
    friend class JsonValue;
    explicit JsonMembers(const JsonValue& object);
    static constexpr size_t kInline = 16;
    Item inline_[kInline];
    std::vector<Item> heap_;
    Item* data_ = inline_;
    size_t count_ = 0;
};

class JsonValue {
  public:
    enum class Type : uint8_t { Null, Bool, Signed, Unsigned, Float, String, Array, Object };

    bool is_null() const { return type_ == Type::Null; }
    bool is_boolean() const { return type_ == Type::Bool; }
    bool is_number() const {
        return type_ == Type::Signed || type_ == Type::Unsigned || type_ == Type::Float;
    }
    bool is_number_integer() const { return type_ == Type::Signed || type_ == Type::Unsigned; }
    bool is_number_unsigned() const { return type_ == Type::Unsigned; }
    bool is_string() const { return type_ == Type::String; }
    bool is_array() const { return type_ == Type::Array; }
    bool is_object() const { return type_ == Type::Object; }
    Type type() const { return type_; }

    bool boolean() const { return b_; }
    // Numbers converted as C++ converts them (an integer read as double, a double cut to an integer).
    double number() const;
    int64_t int64() const;
    uint64_t uint64() const;
    // The string's text (or a number's as written).
    std::string_view text() const { return {str_, len_}; }
    std::string str() const { return std::string(str_, len_); }

    // Elements of an array, members of an object; 0 for anything else.
    size_t size() const;
    const JsonValue& operator[](size_t i) const;
    // The member of that key (the last one when the file repeats it), or null.
    const JsonValue* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // An object's members in key order (byte order), one per key.
    JsonMembers items() const { return JsonMembers(*this); }

    // Compact JSON text (keys in order, non-ASCII as \u escapes), cut after about `limit` bytes.
    std::string dump(size_t limit = SIZE_MAX) const;

    // A null value, for an absent optional one.
    static const JsonValue& Null();

  private:
    friend class JsonDoc;
    friend class JsonMembers;
    friend struct JsonBuilder;
    void Dump(std::string& out, size_t limit) const;

    Type type_ = Type::Null;
    bool b_ = false;
    uint32_t len_ = 0;  // string bytes; elements or members of a container
    const char* str_ = nullptr;
    union {
        int64_t i_;
        uint64_t u_;
        double d_;
        uint32_t first_;  // a container: its first element's index in the document's lists
    };
    const JsonDoc* doc_ = nullptr;
};

struct JsonError {
    enum Kind : uint8_t { None, Syntax, NumberOutOfRange } kind = None;
    size_t offset = 0;    // byte offset in the text
    std::string message;  // the syntax error, or the literal that is out of range
};

class JsonDoc {
  public:
    // Parses the text; false on an error, described in `error`.
    bool Parse(const std::string& text, JsonError& error);
    const JsonValue& root() const { return nodes_.empty() ? JsonValue::Null() : nodes_.front(); }

  private:
    friend class JsonValue;
    friend class JsonMembers;
    friend struct JsonBuilder;
    std::vector<JsonValue> nodes_;        // the root first
    std::vector<uint32_t> elements_;      // containers' children, each container's run together
    std::vector<std::string_view> keys_;  // beside elements_: an object member's key
    std::string strings_;                 // unescaped strings and keys, reserved so views stay put
};

}  // namespace munch
