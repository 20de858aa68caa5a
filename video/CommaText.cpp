/*
 * Turns a list of strings into one line of text and back, and looks up values in the decoded list.
 * The writer and the reader share isBlank and the two delimiter constants, so an item containing a
 * character that would end an unquoted item is written in quotes. Changing the rule on one side
 * alone would break the round trip.
 */
#include "video/CommaText.h"

#include "common/TextCase.h"

namespace pixmira {

namespace {

constexpr char kQuote = '"';
constexpr char kDelimiter = ',';

// Blanks and control characters; NUL counts as one inside a string_view.
bool isBlank(char c)
{
    // Where char is signed, bytes from 0x80 up would be negative without the cast and count as
    // blanks, splitting UTF-8 text.
    return static_cast<unsigned char>(c) <= ' ';
}

bool needsQuotes(std::string_view item)
{
    for (char c : item)
        if (isBlank(c) || c == kQuote || c == kDelimiter)
            return true;
    return false;
}

} // namespace

std::string ToCommaText(const std::vector<std::string>& items)
{
    // An empty list already gives empty text, so a single empty item needs the quotes to be read
    // back as an item.
    if (items.size() == 1 && items.front().empty())
        return std::string(2, kQuote);
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += kDelimiter;
        const std::string& item = items[i];
        if (!needsQuotes(item)) {
            text += item;
            continue;
        }
        text += kQuote;
        for (char c : item) {
            if (c == kQuote)
                text += kQuote;
            text += c;
        }
        text += kQuote;
    }
    return text;
}

std::vector<std::string> FromCommaText(std::string_view text)
{
    std::vector<std::string> items;
    size_t p = 0;
    const size_t n = text.size();
    auto skipBlanks = [&] {
        while (p < n && isBlank(text[p]))
            ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string item;
        if (text[p] == kQuote) {
            ++p;
            while (p < n) {
                if (text[p] == kQuote) {
                    if (p + 1 < n && text[p + 1] == kQuote) {
                        item += kQuote;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            // A quote after the first character is kept as ordinary text. On a comma the run is
            // empty, so "a,,b" gives an empty middle item.
            const size_t start = p;
            while (p < n && !isBlank(text[p]) && text[p] != kDelimiter)
                ++p;
            item.assign(text.substr(start, p - start));
        }
        items.push_back(std::move(item));
        skipBlanks();
        if (p < n && text[p] == kDelimiter) {
            // The loop ends after this comma, so the item behind it must be added here: "a," gives
            // "a" and an empty item.
            if (p + 1 == n)
                items.emplace_back();
            ++p;
            skipBlanks();
        }
    }
    return items;
}

std::optional<std::string> ValueOfName(const std::vector<std::string>& items, std::string_view name)
{
    for (const std::string& item : items) {
        // Only the first equals sign separates, so "a=b=c" has the value "b=c"; items without one
        // are skipped.
        const size_t equals = item.find('=');
        if (equals == std::string::npos)
            continue;
        if (EqualsIgnoringAsciiCase(std::string_view(item).substr(0, equals), name))
            return item.substr(equals + 1);
    }
    return std::nullopt;
}

} // namespace pixmira
