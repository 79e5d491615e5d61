#include "platform/Suggest.h"

#include <algorithm>
#include <limits>

namespace orb {
namespace {

size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

}  // namespace

std::string Nearest(const std::string& word, const std::vector<std::string>& candidates) {
    // Close enough to be a slip of the finger, not a different word.
    size_t limit = std::max<size_t>(1, std::min<size_t>(3, word.size() / 3 + 1));
    std::string best;
    size_t bestD = std::numeric_limits<size_t>::max();
    for (const auto& c : candidates) {
        // The distance is at least the difference in length: a long stray word costs no full table.
        size_t gap = word.size() > c.size() ? word.size() - c.size() : c.size() - word.size();
        if (gap > limit) continue;
        size_t d = EditDistance(word, c);
        if (d < bestD) { bestD = d; best = c; }
    }
    return bestD <= limit ? best : "";
}

std::string DidYouMean(const std::string& word, const std::vector<std::string>& candidates) {
    std::string near = Nearest(word, candidates);
    return near.empty() ? "" : "; did you mean \"" + near + "\"?";
}

}  // namespace orb
