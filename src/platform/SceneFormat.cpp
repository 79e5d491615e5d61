#include "platform/SceneFormat.h"

namespace orb {
namespace {

std::string Scalar(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// The one-line form, or "" once it passes `budget` characters (so a long subtree is not printed whole
// just to be measured).
std::string OneLine(const Json& j, size_t budget) {
    if (!j.is_structured() || j.empty()) return Scalar(j);
    std::string out(1, j.is_object() ? '{' : '[');
    bool first = true;
    for (auto it = j.begin(); it != j.end(); ++it) {
        if (!first) out += ", ";
        first = false;
        if (j.is_object()) out += Scalar(it.key()) + ": ";
        if (j.is_object() && it.key() == "children" && it->is_array() && !it->empty()) return "";
        std::string v = OneLine(*it, budget - std::min(budget, out.size()));
        if (v.empty()) return "";
        out += v;
        if (out.size() > budget) return "";
    }
    out += j.is_object() ? '}' : ']';
    return out.size() > budget ? "" : out;
}

// `lead` is what precedes the value on its line ("key": ) and `tail` what follows it (a comma).
// `split` forces one member a line (a node's children).
void Write(const Json& j, int indent, size_t lead, size_t tail, bool split, std::string& out) {
    const size_t width = static_cast<size_t>(kSceneLineWidth);
    const size_t used = static_cast<size_t>(indent) + lead + tail;
    if (!j.is_structured() || j.empty()) { out += Scalar(j); return; }
    std::string line = split ? "" : OneLine(j, used < width ? width - used : 0);
    if (!line.empty()) { out += line; return; }
    const std::string pad(static_cast<size_t>(indent + 2), ' ');
    out += j.is_object() ? "{\n" : "[\n";
    size_t k = 0;
    for (auto it = j.begin(); it != j.end(); ++it, ++k) {
        const bool last = k + 1 == j.size();
        out += pad;
        size_t keyLead = 0;
        bool children = false;
        if (j.is_object()) {
            std::string key = Scalar(it.key()) + ": ";
            out += key;
            keyLead = key.size();
            children = it.key() == "children" && it->is_array();
        }
        Write(*it, indent + 2, keyLead, last ? 0 : 1, children, out);
        out += last ? "\n" : ",\n";
    }
    out += std::string(static_cast<size_t>(indent), ' ');
    out += j.is_object() ? '}' : ']';
}

}  // namespace

std::string FormatSceneJson(const Json& j) {
    std::string out;
    Write(j, 0, 0, 0, false, out);
    out += '\n';
    return out;
}

}  // namespace orb
