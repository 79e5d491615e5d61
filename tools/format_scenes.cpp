// Rewrites scene files in the one canonical layout (see src/platform/SceneFormat.h), or with
// --check only reports the files that are not in it. Meaning is untouched: the JSON read back is the
// JSON read before, key order included.
//   format_scenes [--check] FILE...
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/SceneFormat.h"

int main(int argc, char** argv) {
    bool check = false;
    std::vector<std::string> files;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        if (a == "--check") check = true;
        else files.push_back(a);
    }
    if (files.empty()) {
        std::fprintf(stderr, "usage: format_scenes [--check] FILE...\n");
        return 2;
    }
    int bad = 0;
    for (const auto& f : files) {
        std::ifstream in(f, std::ios::binary);
        if (!in) { std::fprintf(stderr, "%s: cannot read file\n", f.c_str()); ++bad; continue; }
        std::stringstream text;
        text << in.rdbuf();
        orb::Json j;
        try {
            j = orb::Json::parse(text.str());
        } catch (const orb::Json::exception& e) {
            std::fprintf(stderr, "%s: invalid JSON: %s\n", f.c_str(), e.what());
            ++bad;
            continue;
        }
        const std::string formatted = orb::FormatSceneJson(j);
        if (formatted == text.str()) continue;
        if (check) {
            std::fprintf(stderr, "%s: not in the canonical layout; run tools' format_scenes on it\n", f.c_str());
            ++bad;
            continue;
        }
        std::ofstream out(f, std::ios::binary | std::ios::trunc);
        out << formatted;
        if (!out) { std::fprintf(stderr, "%s: cannot write file\n", f.c_str()); ++bad; }
    }
    return bad ? 1 : 0;
}
