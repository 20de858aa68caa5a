#pragma once
// The comma text of a list of strings, the form in which a capture
// configuration travels as one line:
//
//   WantBitmaps=0,PreallocFileSize=0,"VCapSource=Wren Analog Video (2)"
//
// Writing: items are joined with ",". An item that holds a blank or another
// control character, a comma or a double quote is enclosed in double quotes,
// with its inner double quotes doubled. A list of one empty item is "".
//
// Reading: items are separated by commas and, outside quotes, by blanks and
// control characters as well. A quoted item runs to its closing quote (a
// doubled quote inside stands for one; a missing closing quote takes the rest
// of the text). A comma that ends the text adds an empty last item. Reading
// what was written gives the same list back.
//
// A list of "name=value" items is looked up by name without regard to ASCII
// letter case; the first item of that name counts.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pixmira {

std::string ToCommaText(const std::vector<std::string>& items);
std::vector<std::string> FromCommaText(std::string_view text);

// The value of the first "name=value" item whose name equals name (ASCII
// case-insensitive); nullopt when there is none.
std::optional<std::string> ValueOfName(const std::vector<std::string>& items, std::string_view name);

} // namespace pixmira
