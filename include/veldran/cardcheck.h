// What the program says of a card it reads all the same, for a front end that
// passes it on (the Python package's CardWarning): the program's words, one line
// each.
//
// include/veldran/: installed; the library's public interface.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <veldran/insolation.h>

namespace veldran {

// Of the card line as read (readcard): digits outside the fields (columns 1-10 or
// past 45) and a field with blanks between its characters (read as if they were
// not there); of its values: DAY outside 1 to 366, GMT outside 0 to 24. A line ""
// gives those of the values alone, for a card given as numbers.
std::vector<std::string> cardwarnings(std::string_view line, const Card& card);

}  // namespace veldran
