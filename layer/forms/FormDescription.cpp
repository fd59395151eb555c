#include "forms/detail/FormDescription.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include "base/Exceptions.h"

namespace {

// The root is at depth 0, so 33 levels are accepted. The limit bounds the recursion of Object, and
// with it the stack.
constexpr int MaxNesting = 32;
// The largest value that may still take another digit, whichever the base: times 16 plus 15 it
// stays below the 64-bit maximum.
constexpr std::int64_t MaxInteger = std::numeric_limits<std::int64_t>::max() / 16 - 1;

// The cast matters: the character functions are undefined for negative values, which bytes above
// 127 have where char is signed.
bool IsIdentifierStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_'; }
bool IsIdentifierPart(char c) { return IsIdentifierStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Codes below 0x80 take one byte, below 0x800 two, below 0x10000 three, and the rest four. For
// example, 0xE9 becomes C3 A9. Surrogates must be combined or refused by the caller, since they
// would be encoded here as they stand.
void AppendUtf8(std::string& text, char32_t code) {
    if (code < 0x80) {
        text += static_cast<char>(code);
    } else if (code < 0x800) {
        text += static_cast<char>(0xC0 | (code >> 6));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += static_cast<char>(0xE0 | (code >> 12));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code >> 18));
        text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Reads the text from left to right; every step checks what it reads.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    DescribedComponent Parse() {
        DescribedComponent root = Object(0);
        SkipSpace();
        if (!AtEnd()) Fail("text after the last \"end\"");
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const {
        throw EReadError("Error reading form description, line " + std::to_string(line_) + ": " + what);
    }

    bool AtEnd() const { return position_ >= text_.size(); }
    // The '\0' at the end is no letter, digit or symbol of the grammar, so loops and tests on Peek
    // stop there without a check of their own.
    char Peek() const { return AtEnd() ? '\0' : text_[position_]; }

    void SkipSpace() {
        while (!AtEnd() && std::isspace(static_cast<unsigned char>(Peek())) != 0) {
            if (Peek() == '\n') ++line_;
            ++position_;
        }
    }

    // A name, possibly dotted: Font.Height.
    std::string Name() {
        SkipSpace();
        if (!IsIdentifierStart(Peek())) Fail("a name was expected");
        const std::size_t start = position_;
        // A dot belongs to the name only when a letter or underscore follows, so a trailing dot is
        // left unread for the next step to refuse.
        while (IsIdentifierPart(Peek()) ||
               (Peek() == '.' && position_ + 1 < text_.size() && IsIdentifierStart(text_[position_ + 1]))) {
            ++position_;
        }
        return std::string(text_.substr(start, position_ - start));
    }

    void Expect(char symbol) {
        SkipSpace();
        if (Peek() != symbol) Fail(std::string("\"") + symbol + "\" was expected");
        ++position_;
    }

    // Properties and nested components may be mixed, and each list keeps the order of the text.
    // The keywords are matched exactly, in lower case.
    DescribedComponent Object(int depth) {
        if (depth > MaxNesting) Fail("components nested too deeply");
        DescribedComponent component;
        if (Name() != "object") Fail("\"object\" was expected");
        component.line = line_;
        component.name = Name();
        Expect(':');
        component.className = Name();
        for (;;) {
            SkipSpace();
            const std::size_t start = position_;
            // Taken at the name, so that a property whose string runs over several lines is still
            // reported at its first one.
            const int startLine = line_;
            const std::string name = Name();
            if (name == "end") return component;
            if (name == "object") {
                // Goes back to the keyword, because the nested call expects to read "object"
                // itself.
                position_ = start;
                line_ = startLine;
                component.children.push_back(Object(depth + 1));
                continue;
            }
            Expect('=');
            DescriptionValue value = Value();
            component.properties.push_back({name, std::move(value), startLine});
        }
    }

    DescriptionValue Value() {
        SkipSpace();
        const char c = Peek();
        if (c == '\'' || c == '#') return DescriptionValue::String(String());
        if (c == '[') return DescriptionValue::Set(Set());
        if (c == '-' || c == '$' || IsDigit(c)) return DescriptionValue::Integer(Integer());
        if (IsIdentifierStart(c)) return DescriptionValue::Identifier(Name());
        Fail("a value was expected");
    }

    // Reads an optional minus, then an optional "$" for hexadecimal: "$1F" gives 31 and "-$10"
    // gives -16.
    std::int64_t Integer() {
        const bool negative = Peek() == '-';
        if (negative) ++position_;
        const bool hexadecimal = Peek() == '$';
        if (hexadecimal) ++position_;
        const int base = hexadecimal ? 16 : 10;
        std::int64_t value = 0;
        int digits = 0;
        for (; !AtEnd() && std::isxdigit(static_cast<unsigned char>(Peek())) != 0; ++position_, ++digits) {
            if (!hexadecimal && !IsDigit(Peek())) break;
            const char d = static_cast<char>(std::tolower(static_cast<unsigned char>(Peek())));
            // Tested before the multiplication, since signed overflow is undefined and could not
            // be detected reliably afterwards.
            if (value > MaxInteger) Fail("number too large");
            value = value * base + (IsDigit(d) ? d - '0' : d - 'a' + 10);
        }
        if (digits == 0) Fail("digits were expected");
        // Refuses "12ab" and "1.5" as a whole, rather than returning 12 or 1 and failing on the
        // remainder with a less helpful message.
        if (IsIdentifierPart(Peek()) || Peek() == '.') Fail("only whole numbers are understood");
        return negative ? -value : value;
    }

    // 'quoted' parts (a doubled quote stands for one) and #code parts, the
    // codes being UTF-16 units; "+" joins strings across lines.
    std::string String() {
        std::string text;
        // Holds the first half of a surrogate pair until its second arrives; 0 means that none is
        // waiting. A "+" may stand between the halves, but quoted text may not.
        char32_t highSurrogate = 0;
        for (;;) {
            const char c = Peek();
            if (c == '\'') {
                if (highSurrogate != 0) Fail("a character code is incomplete");
                QuotedPart(text);
            } else if (c == '#') {
                ++position_;
                const std::int64_t code = Integer();
                // Integer also accepts a minus sign, so the lower bound is needed as well.
                if (code < 0 || code > 0xFFFF) Fail("character code out of range");
                const auto unit = static_cast<char32_t>(code);
                if (unit >= 0xD800 && unit <= 0xDBFF && highSurrogate == 0) {
                    highSurrogate = unit;
                } else if (unit >= 0xDC00 && unit <= 0xDFFF && highSurrogate != 0) {
                    // Each half carries 10 bits. For #$D83D#$DE00 this is 0x10000 + (0x3D << 10) +
                    // 0x200 = 0x1F600.
                    AppendUtf8(text, 0x10000 + ((highSurrogate - 0xD800) << 10) + (unit - 0xDC00));
                    highSurrogate = 0;
                } else if (highSurrogate != 0 || (unit >= 0xD800 && unit <= 0xDFFF)) {
                    Fail("a character code is incomplete");
                } else {
                    AppendUtf8(text, unit);
                }
            } else {
                const std::size_t end = position_;
                const int endLine = line_;
                SkipSpace();
                if (Peek() != '+') {
                    // No "+" follows, so the string ended before the white space. Position and
                    // line go back together; otherwise the same line breaks would be counted
                    // twice.
                    position_ = end;
                    line_ = endLine;
                    break;
                }
                ++position_;
                SkipSpace();
                if (Peek() != '\'' && Peek() != '#') Fail("a string was expected after \"+\"");
            }
        }
        if (highSurrogate != 0) Fail("a character code is incomplete");
        return text;
    }

    void QuotedPart(std::string& text) {
        ++position_;
        for (;;) {
            // Checked before each character, so a forgotten quote is reported on its own line
            // instead of swallowing the next ones.
            if (AtEnd() || Peek() == '\n') Fail("a string is not closed");
            const char c = text_[position_++];
            if (c != '\'') {
                // Bytes are copied as they stand, so text beyond ASCII keeps the encoding of the
                // description.
                text += c;
            } else if (Peek() == '\'') {
                text += '\'';
                ++position_;
            } else {
                return;
            }
        }
    }

    std::vector<std::string> Set() {
        Expect('[');
        std::vector<std::string> members;
        SkipSpace();
        if (Peek() == ']') {
            ++position_;
            return members;
        }
        // A name must follow each comma, so "[a,]" is refused. Repeated members are kept.
        for (;;) {
            members.push_back(Name());
            SkipSpace();
            if (Peek() == ']') {
                ++position_;
                return members;
            }
            Expect(',');
        }
    }

    std::string_view text_;
    std::size_t position_ = 0;
    int line_ = 1;
};

}  // namespace

DescribedComponent ParseFormDescription(std::string_view text) { return Parser(text).Parse(); }
