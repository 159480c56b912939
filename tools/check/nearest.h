// Did you mean: the name the dialer reads that is nearest to one it does not, within two
// edits (insert, delete, change, swap of neighbours, without regard to case). A name
// whose length is more than two away from every known one is never measured, so that the
// work per name stays small however long the name.
#pragma once

#include <string>
#include <string_view>

namespace check {

// The nearest key of the section ("Expect0" for "Expcet0"), or empty.
std::string NearestKey(std::string_view section, std::string_view key);

// The nearest section ("Comm" for "Comn"), or empty.
std::string NearestSection(std::string_view section);

// The number at the end of a key ("Expect12" gives "Expect" and "12"), sign included.
std::pair<std::string_view, std::string_view> SplitNumber(std::string_view key);

}   // namespace check
