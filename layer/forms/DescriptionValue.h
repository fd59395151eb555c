#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The names a description gives the values of an enumerated property, e.g. {{"poScreenCenter", ...}}.
template <class T>
using ValueNames = std::initializer_list<std::pair<std::string_view, T>>;

// One value of a form description: an integer, a string, an identifier
// (True, clBtnFace, a handler's name) or a set of identifiers. Reading it as
// the wrong kind throws EReadError "Invalid property value".
class DescriptionValue {
public:
    enum class Kind { Integer, String, Identifier, Set };

    static DescriptionValue Integer(std::int64_t value);
    static DescriptionValue String(std::string text);
    static DescriptionValue Identifier(std::string name);
    static DescriptionValue Set(std::vector<std::string> members);

    Kind Type() const noexcept { return kind_; }
    std::int32_t AsInt32() const;
    const std::string& AsString() const;
    const std::string& AsIdentifier() const;
    bool AsBoolean() const;
    const std::vector<std::string>& AsSet() const;

    // The identifier's value among `names`.
    template <class T>
    T AsOneOf(std::span<const std::pair<std::string_view, T>> names) const {
        for (const auto& [name, value] : names) {
            if (name == AsIdentifier()) return value;
        }
        ThrowInvalid();
    }
    template <class T>
    T AsOneOf(ValueNames<T> names) const {
        return AsOneOf(std::span(names.begin(), names.size()));
    }

    [[noreturn]] static void ThrowInvalid();

private:
    Kind kind_ = Kind::Integer;
    std::int64_t integer_ = 0;
    std::string text_;
    std::vector<std::string> members_;
};
