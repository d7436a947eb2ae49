// The known name nearest to a misspelled one, for the hints of messages
// about unknown keywords, options, elements and phases.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace velquar {

// Edits (insertion, deletion, substitution, swap of two neighbours) that
// turn a into b, without regard to case.
int edit_distance(std::string_view a, std::string_view b);

// The candidate nearest to `word` when it is close enough to be what was
// meant (one edit for short words, up to a third of the word for longer
// ones), else empty; empty also when the word is a candidate itself.
std::string nearest_name(std::string_view word, const std::vector<std::string_view>& candidates);

}  // namespace velquar
