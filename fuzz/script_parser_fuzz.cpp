// The scripted-run parser on untrusted text. Beyond the sanitizers: each line gives at most one
// command or one error, numbered within the text, and a command's own line parses alone to the
// same command, given the variables its earlier `let` lines defined (parsing is per line, so a
// script cannot mean something else in pieces).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/Script.h"

namespace {

[[noreturn]] void Fail(const char* what, int line) {
    std::fprintf(stderr, "script_parser_fuzz: %s (line %d)\n", what, line);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    orb::script::Script s = orb::script::Parse(text);
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    std::set<int> seen;
    for (const auto& e : s.errors) {
        if (e.line < 1 || e.line > lines) Fail("error line out of range", e.line);
        if (!seen.insert(e.line).second) Fail("two errors for one line", e.line);
        if (e.message.empty() || e.Format().find(std::to_string(e.line)) == std::string::npos) Fail("unhelpful error", e.line);
    }
    int last = 0;
    std::vector<std::string> defined;
    for (const auto& c : s.commands) {
        if (c.line <= last || c.line > lines) Fail("command lines out of order or range", c.line);
        if (seen.count(c.line)) Fail("a line is both a command and an error", c.line);
        last = c.line;
        orb::script::Script alone = orb::script::Parse(c.source, defined);
        if (alone.commands.size() != 1 || !alone.errors.empty() || alone.commands[0].kind != c.kind ||
            alone.commands[0].source != c.source || alone.commands[0].expr.text != c.expr.text ||
            alone.commands[0].cond.rhs.operands.size() != c.cond.rhs.operands.size())
            Fail("a command's own line does not parse alone to it", c.line);
        if (c.kind == orb::script::Command::Kind::Let) defined.push_back(c.key);
    }
    return 0;
}
