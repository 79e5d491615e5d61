#pragma once
// Scripted headless runs: the parsed form of a script. Parsing is a pure function of the text, so a
// bad script yields errors with line numbers and never reaches the engine. The grammar is documented
// in docs/scripting.md.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/Keys.h"
#include "platform/Math.h"
#include "platform/Reflect.h"

namespace orb::script {

// One step of a reference: `.name` or `[index]`.
struct RefStep {
    std::string name;  // empty for an index step
    int64_t index = -1;
};

// Where a value comes from: `Type.field...`, `path:/Root/Child...`, `setting:KEY`, `time`, `frame`.
struct ValueRef {
    enum class Kind { Type, Path, Setting, Time, Frame };
    Kind kind = Kind::Time;
    std::string head;  // type name, object path or setting key
    std::vector<RefStep> steps;
    std::string text;  // as written, for messages
};

enum class Op { Eq, Ne, Lt, Le, Gt, Ge };
const char* OpName(Op op);

struct Condition {
    ValueRef ref;
    Op op = Op::Eq;
    Json literal;  // number, boolean, null or string
};

struct Point {
    enum class Kind { Screen, World, Object, Button };
    Kind kind = Kind::Screen;
    Vec2 screen;
    Vec3 world;
    ValueRef ref;                      // @REF
    std::string type, method;          // #Type.Method
};

struct EventMatch {
    std::string kind;
    std::vector<std::pair<std::string, Json>> fields;  // key=value, in the order written
};

struct Command {
    enum class Kind {
        Seed, Setting, Frames, Wait, WaitUntil, Press, Move, Release, Tap, Type,
        Expect, ExpectEvent, ExpectNoEvent, Mark, Dump, Screenshot, Ads, Key
    };
    Kind kind = Kind::Mark;
    int line = 0;
    std::string source;  // the line as written, trimmed

    uint64_t seed = 0;
    int64_t frames = 0;
    double seconds = 0;          // wait; wait-until's timeout
    std::string key;             // setting key
    std::string settingType;     // "int", "float" or "string"
    Json value;                  // setting value
    Condition cond;              // expect, wait-until
    Point point;                 // press, move, release, tap
    ValueRef ref;                // type
    std::string text;            // type's and key's text; dump and screenshot file
    EventMatch event;            // expect-event, expect-no-event
    bool adsFail = false;
    KeyPress keyPress;           // key, when its text is empty

    // True for the commands that run frames; `setting` lines must all come before the first one.
    bool AdvancesTime() const;
};

struct ScriptError {
    int line = 0;
    std::string message;
    std::string Format() const;  // "script line 7: unknown command ..."
};

struct Script {
    std::vector<Command> commands;
    std::vector<ScriptError> errors;
};

Script Parse(std::string_view text);

// Parsers for the pieces, shared with the runner's messages and with tests.
bool ParseRef(const std::string& raw, ValueRef& out, std::string& err);
bool ParseLiteral(const std::string& raw, Json& out, std::string& err);

// The candidate nearest to `word` by edit distance, or "" when none is close enough to suggest.
std::string Nearest(const std::string& word, const std::vector<std::string>& candidates);

// Numbers as the scripts and snapshots print them: floats by their shortest exact form, doubles to
// 12 significant digits, so output does not depend on float-to-double widening noise.
std::string FormatNumber(double v);
double StableNumber(double v);

}  // namespace orb::script
