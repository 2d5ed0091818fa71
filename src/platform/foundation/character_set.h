#pragma once
// A set of Unicode characters, tested one code point at a time, for trimming texts at both
// ends. Trimming steps over surrogate pairs whole, so it never leaves half of one.

#include <QString>

#include <functional>

namespace fnd {

class CharacterSet
{
public:
    explicit CharacterSet(std::function<bool(char32_t)> contains) : m_contains(std::move(contains))
    {
    }

    // White space (Unicode separators and tab) and line ends (LF, VT, FF, CR, NEL).
    static const CharacterSet &whitespaceAndNewlines();

    bool contains(char32_t c) const { return m_contains(c); }
    QString trimmed(const QString &text) const;

private:
    std::function<bool(char32_t)> m_contains;
};

} // namespace fnd
