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

// Where a value comes from: `Type.field...`, `path:/Root/Child...`, `setting:KEY`, `time`, `frame`,
// `since` and `frames-since` (game seconds and frames since the last `mark`).
struct ValueRef {
    enum class Kind { Type, Path, Setting, Time, Frame, Since, FramesSince };
    Kind kind = Kind::Time;
    std::string head;  // type name, object path or setting key
    std::vector<RefStep> steps;
    std::string text;  // as written, for messages
};

enum class Op { Eq, Ne, Lt, Le, Gt, Ge };
const char* OpName(Op op);

// What a script writes where a literal goes, worked out when its line runs: a literal, `$NAME`, a
// reference, a bare word holding `$NAME` (`$DATA/shot.png`, a string), or a small expression of
// them with + - * / (`$t + 2`, `2 * $d`; * and / bind first). A literal alone is known at parse time.
struct Expr {
    struct Operand {
        enum class Kind { Literal, Var, Ref, Text };
        Kind kind = Kind::Literal;
        Json literal;
        std::string var;  // Var: the name without `$`
        ValueRef ref;
        std::vector<std::pair<bool, std::string>> text;  // Text: (is a variable name, piece)
    };
    std::vector<Operand> operands;
    std::string ops;   // one of + - * / between each two operands
    std::string text;  // as written

    bool Empty() const { return operands.empty(); }
    bool Constant() const { return operands.size() == 1 && operands[0].kind == Operand::Kind::Literal; }
    const Json& value() const { return operands[0].literal; }  // when Constant()
};

struct Condition {
    ValueRef ref;
    Op op = Op::Eq;
    Expr rhs;
    Json literal;  // rhs's value when it is constant
};

struct Point {
    enum class Kind { Screen, World, Object, Button };
    Kind kind = Kind::Screen;
    Vec2 screen;
    Vec3 world;
    ValueRef ref;                      // @REF
    std::string type, method;          // #Type.Method
    // Screen or World coordinates when any of them is `$NAME` (then screen/world are unset).
    std::vector<Expr> at;
};

struct EventMatch {
    std::string kind;
    std::vector<std::pair<std::string, Expr>> fields;  // key=value, in the order written
};

struct Command {
    enum class Kind {
        Seed, Setting, Frames, Wait, WaitUntil, Press, Move, Release, Tap, Type,
        Expect, ExpectEvent, ExpectNoEvent, Mark, Dump, Screenshot, Ads, Key,
        Let, ExpectEvents, WaitEvent, ExpectOrder, ExpectMissing, ExpectHidden, Background
    };
    Kind kind = Kind::Mark;
    int line = 0;
    std::string source;  // the line as written, trimmed

    uint64_t seed = 0;
    int64_t frames = 0;          // frames, when `expr` is constant
    double seconds = 0;          // wait, when `expr` is constant; wait-until's and wait-event's timeout, when constant
    std::string key;             // setting key; let's variable name
    std::string settingType;     // "int", "float" or "string"
    Json value;                  // setting value
    Condition cond;              // expect, wait-until
    Point point;                 // press, move, release, tap
    ValueRef ref;                // type, expect-missing, expect-hidden
    std::string text;            // type's and key's text, dump and screenshot file, when `expr` is constant
    Expr expr;                   // frames, wait, let, expect-events' count; type's text, dump and screenshot file
    Expr timeout;                // wait-until, wait-event: seconds of frames; empty for the default, 60
    Expr within;                 // wait-until, wait-event: frames, exclusive; empty for none
    EventMatch event;            // expect-event, expect-no-event, expect-events, wait-event; expect-order's first
    EventMatch second;           // expect-order's second
    Op op = Op::Eq;              // expect-events
    bool adsFail = false;
    KeyPress keyPress;           // key, when its text is empty

    // True for the commands that run frames; `setting` lines must all come before the first one.
    bool AdvancesTime() const;
};

// Bounds on what one line may ask for, so a script cannot run a process for ever or fill its memory.
// Game time a `frames`, `wait`, time-out or `within` may cover: a day.
constexpr double kMaxScriptSeconds = 86400;
// Frames the fastest rate (--fps 1000) runs in a day; the runner checks a day at the run's own rate.
constexpr int64_t kMaxScriptFrames = 86'400'000;
// Text a script may hold: about half an hour of a recorded session's pointer moves at 60 fps, and
// words enough for any line a person writes; together they bound what a parsed script holds.
constexpr size_t kMaxScriptBytes = 4u << 20;
constexpr int kMaxScriptLines = 250'000;
constexpr size_t kMaxScriptWords = 64;  // on one line

struct ScriptError {
    int line = 0;
    std::string message;
    std::string Format() const;  // "script line 7: unknown command ..."
};

struct Script {
    std::vector<Command> commands;
    std::vector<ScriptError> errors;
};

// `known` names variables defined before the text (a line parsed alone, as the fuzzer does); `$DATA`
// is always known.
Script Parse(std::string_view text, const std::vector<std::string>& known = {});

// Parsers for the pieces, shared with the runner's messages and with tests.
bool ParseRef(const std::string& raw, ValueRef& out, std::string& err);
bool ParseLiteral(const std::string& raw, Json& out, std::string& err);

// Shared by the parser, for constants, and the runner, for values known only when a line runs.
// + - * / over numbers, * and / first; false with `why` for a division by zero or an overflow.
bool Arithmetic(const std::vector<double>& v, const std::string& ops, double& out, std::string& why);
// A count from `lo` to kMaxScriptFrames; false with `why`: the value, and what is wrong with it.
bool WholeNumber(const Json& v, int64_t lo, int64_t& out, std::string& why);
// Seconds from 0 to kMaxScriptSeconds.
bool SecondsValue(const Json& v, double& out, std::string& why);

// A value as messages show it, in one line; bytes that are not UTF-8 (a script may hold any) are
// replaced rather than thrown at.
std::string JsonText(const Json& j);

// Numbers as the scripts and snapshots print them: floats by their shortest exact form, doubles to
// 12 significant digits, so output does not depend on float-to-double widening noise.
std::string FormatNumber(double v);
double StableNumber(double v);

}  // namespace orb::script
