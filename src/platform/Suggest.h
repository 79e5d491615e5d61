#pragma once
// Suggestions for a misspelt name, shared by every reader of hand-written data (scene files,
// scripts), so a slip of the finger gets the same help wherever it is made.
#include <string>
#include <vector>

namespace orb {

// The candidate nearest to `word` by edit distance, or "" when none is close enough to suggest.
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates);

// "; did you mean \"x\"?" for the nearest candidate, or "" when there is none: ready to append to
// an error message.
std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace orb
