// The scanner of expression texts: operator tokens with the two-character
// operators folded into one byte, numbers and identifiers.
//
// Numbers are scanned here rather than left to strtod, which would also
// take hexadecimal ("0x10") and, once the desktop has set the user's locale,
// expect that locale's decimal sign; only the decimal digits we scanned are
// handed to the conversion, in the C locale.
#include <clocale>
#include <cstdlib>
#include <locale.h>

#include "ops/expr/expr_internal.h"

namespace expr {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The byte a two-character operator stands for, or 0.
uint8_t Folded(char first, char second) {
    if (second == '=') {
        switch (first) {
        case '=': return kEqual;
        case '!': return kNotEqual;
        case '>': return kGreaterOrEqual;
        case '<': return kLessOrEqual;
        }
    }
    if (first == '&' && second == '&') return kAnd;
    if (first == '|' && second == '|') return kOr;
    return 0;
}

double ToDouble(const char* text, char** end) {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c ? strtod_l(text, end, c) : std::strtod(text, end);
}

}  // namespace

uint8_t Lexer::Next() {
    const char c = Peek();
    if (c == '\0') {
        last_ = 0;
        return 0;
    }
    const char d = pos_ + 1 < text_.size() ? text_[pos_ + 1] : '\0';
    if (uint8_t pair = Folded(c, d)) {
        last_ = 2;
        pos_ += 2;
        return pair;
    }
    last_ = 1;
    pos_ += 1;
    return uint8_t(c);
}

void Lexer::PushBack() {
    pos_ -= last_;
    last_ = 0;
}

double Lexer::Number() {
    const size_t start = pos_;
    size_t p = pos_;
    auto digits = [&] { while (p < text_.size() && IsDigit(text_[p])) ++p; };
    digits();
    if (p < text_.size() && text_[p] == '.') {
        ++p;
        digits();
    }
    if (p < text_.size() && (text_[p] == 'e' || text_[p] == 'E')) {
        size_t q = p + 1;
        if (q < text_.size() && (text_[q] == '+' || text_[q] == '-')) ++q;
        if (q < text_.size() && IsDigit(text_[q])) {
            p = q;
            digits();
        }
    }
    pos_ = p;
    last_ = 0;
    const std::string number = text_.substr(start, p - start);
    return ToDouble(number.c_str(), nullptr);
}

std::string_view Lexer::Identifier() {
    const size_t start = pos_;
    while (pos_ < text_.size() && (IsLetter(text_[pos_]) || text_[pos_] == '_')) ++pos_;
    last_ = 0;
    return std::string_view(text_).substr(start, pos_ - start);
}

}  // namespace expr
