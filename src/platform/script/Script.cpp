/*
 * Turns the text of a test script into a list of commands, gathering an error for a bad line and
 * going on, so one pass can report several mistakes. Parse cuts the text into lines, Tokenize cuts
 * a line into raw words, and LineParser::Run picks a branch by the first word and fills a Command
 * from the rest. Scope, shared by the lines, checks `$NAME` against the set of variables that
 * Parse grows after each accepted `let`, so lines must be parsed in order. Constant expressions
 * are folded and range-checked here, while those with variables or references stay as operands to
 * be evaluated later. The arithmetic, range and number-printing functions at the end sit outside
 * the unnamed namespace, so other code can apply the same rules to values known only at run time.
 */
#include "platform/script/Script.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>

#include "platform/Suggest.h"

namespace orb::script {
namespace {

// A word keeps its quotes because later parsers need them: `5` is a number, `"5"` is a string, and
// `$` inside quotes is plain text.
struct Token {
    std::string raw;  // as written, quotes and escapes included
};

// Used only to suggest a name for an unknown command. Run matches names in its own chain of
// branches, so a new command has to be added in both places.
const std::vector<std::string>& CommandNames() {
    static const std::vector<std::string> names = {
        "seed", "setting", "frames", "wait", "wait-until", "press", "move", "release", "tap", "type",
        "expect", "expect-event", "expect-no-event", "mark", "dump", "screenshot", "ads", "key", "let", "expect-events",
        "wait-event", "expect-order", "expect-missing", "expect-hidden", "background"};
    return names;
}

// Tokenize asks this too, not just Run: a pointer command missing here would have its
// `#Type.Method` argument dropped as a comment.
bool IsPointerCommand(const std::string& w) { return w == "press" || w == "move" || w == "release" || w == "tap"; }

// Plain ASCII ranges, so the result doesn't depend on the locale and bytes of non-ASCII letters
// are refused.
bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsIdent(const std::string& s) {
    if (s.empty() || !IsIdentStart(s[0])) return false;
    return std::all_of(s.begin(), s.end(), IsIdentChar);
}

// Strips the same three characters that Tokenize splits on. Counting `\r` as blank lets files with
// Windows line ends parse the same way.
std::string Trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return std::string(s.substr(a, b - a));
}

// Splits a line into words. `#` at the start of a word begins a comment, except for the
// `#Type.Method` point right after a pointer command.
bool Tokenize(const std::string& line, std::vector<Token>& out, std::string& err) {
    // `out` must come in empty, because its size tells below whether the next word is the first
    // argument.
    size_t i = 0, n = line.size();
    while (i < n) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
        // Tested only at the start of a word, so `a#b` stays whole. In `tap #Menu.Play # go` the
        // first `#` comes when `out` holds just `tap` and is kept; at the second one `out` holds
        // two words, so the rest is a comment.
        if (c == '#' && !(out.size() == 1 && IsPointerCommand(out[0].raw))) break;
        // One word more than the limit is kept, which is what lets Parse see that the line is too
        // long.
        if (out.size() > kMaxScriptWords) break;  // the line is refused; the rest need not be kept
        Token t;
        // A quote may open in the middle of a word, and blanks inside it don't end the word:
        // `path:"/Canvas/Button (1)".active` comes out as one token.
        while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            if (line[i] == '"') {
                t.raw += line[i++];
                bool closed = false;
                while (i < n) {
                    char q = line[i++];
                    t.raw += q;
                    // The character after a backslash is copied unseen so that `\"` doesn't close
                    // the string. Whether the escape is a known one is checked later by Unquote.
                    if (q == '\\' && i < n) { t.raw += line[i++]; continue; }
                    if (q == '"') { closed = true; break; }
                }
                if (!closed) { err = "unterminated string"; return false; }
            } else {
                t.raw += line[i++];
            }
        }
        out.push_back(std::move(t));
    }
    return true;
}

// `"..."` with \" \\ \n \t \b escapes; the whole word must be one quoted string.
bool Unquote(const std::string& raw, std::string& out, std::string& err) {
    out.clear();
    // The size test refuses a lone `"`, which would otherwise count as both the opening and the
    // closing quote.
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') { err = "expected a double-quoted string"; return false; }
    for (size_t k = 1; k + 1 < raw.size(); ++k) {
        char c = raw[k];
        // Catches words such as `"a""b"`, which begin and end with a quote but are two strings run
        // together.
        if (c == '"') { err = "stray quote in " + raw; return false; }
        if (c != '\\') { out += c; continue; }
        // The last character is the closing quote and can't be escaped. In the four characters
        // `"a\"` the backslash is at k = 2, and 2 + 2 >= 4 refuses it.
        if (k + 2 >= raw.size()) { err = "dangling backslash in " + raw; return false; }
        char e = raw[++k];
        if (e == '"' || e == '\\') out += e;
        else if (e == 'n') out += '\n';
        else if (e == 't') out += '\t';
        else if (e == 'b') out += '\b';  // Backspace, in typed text
        else { err = std::string("unknown escape \\") + e + " in " + raw; return false; }
    }
    return true;
}

// A bare word or a quoted string (file names, setting values, typed text).
bool Word(const std::string& raw, std::string& out, std::string& err) {
    // An empty result is allowed, from `""` or from an empty `raw` (the value in `key=`). Callers
    // that need text, such as those for setting keys and file names, test for it themselves.
    if (!raw.empty() && raw[0] == '"') return Unquote(raw, out, err);
    if (raw.find('"') != std::string::npos) { err = "stray quote in " + raw; return false; }
    out = raw;
    return true;
}

// Reads a whole word as a finite number. `v` may be overwritten even when the result is false.
bool ParseDouble(const std::string& s, double& v) {
    if (s.empty() || s[0] == ' ') return false;
    // Only decimal forms: no hex, inf or nan.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    // strtod sets errno on a range error but doesn't clear it, so a leftover value from an earlier
    // call would refuse a good number.
    errno = 0;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    // `*end == 0` demands that the whole word was used: `1-2` and `1e` pass the character test
    // above, but strtod stops after the `1`. The errno test refuses overflow such as `1e999`.
    return end && *end == 0 && errno == 0 && std::isfinite(v);
}

// Both limits are inclusive, a leading `+` or `-` is accepted, and `v` is left alone on failure.
bool ParseInt(const std::string& s, int64_t lo, int64_t hi, int64_t& v) {
    if (s.empty()) return false;
    size_t k = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    // A sign with no digits after it.
    if (k == s.size()) return false;
    for (size_t j = k; j < s.size(); ++j)
        if (s[j] < '0' || s[j] > '9') return false;
    errno = 0;
    char* end = nullptr;
    long long x = std::strtoll(s.c_str(), &end, 10);
    // The errno test matters when `hi` is the largest int64_t, as in Scope::Count: strtoll clamps
    // an overflowing number to that very value, which would then pass the range test.
    if (errno || *end || x < lo || x > hi) return false;
    v = x;
    return true;
}

bool ParseU64(const std::string& s, uint64_t& v) {
    // The largest uint64_t, 18446744073709551615, has 20 digits. Twenty-digit numbers above it get
    // past this test and are caught by errno below.
    if (s.empty() || s.size() > 20) return false;
    // Digits only, so no sign: strtoull accepts `-1` and wraps it round to a huge number.
    for (char c : s)
        if (c < '0' || c > '9') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long x = std::strtoull(s.c_str(), &end, 10);
    if (errno || *end) return false;
    v = x;
    return true;
}

// `op` is written only on a match. IsEventField uses this merely to ask whether a word is an
// operator.
bool ParseOp(const std::string& s, Op& op) {
    static const std::pair<const char*, Op> ops[] = {{"==", Op::Eq}, {"!=", Op::Ne}, {"<", Op::Lt},
                                                     {"<=", Op::Le}, {">", Op::Gt}, {">=", Op::Ge}};
    for (const auto& [name, o] : ops)
        if (s == name) { op = o; return true; }
    return false;
}

// Steps after the head: `.name` and `[index]`, from position i of s.
bool ParseSteps(const std::string& s, size_t i, std::vector<RefStep>& steps, std::string& err) {
    // A name step has index -1 and an index step has an empty name. `Type.items[2].x`, entered at
    // i = 4, gives {"items", -1}, {"", 2}, {"x", -1}.
    while (i < s.size()) {
        if (s[i] == '.') {
            size_t j = ++i;
            while (j < s.size() && IsIdentChar(s[j])) ++j;
            std::string name = s.substr(i, j - i);
            // Covers an empty name (`A..b`, or a trailing dot) and one that starts with a digit
            // (`A.1`).
            if (!IsIdent(name)) { err = "expected a field name after \".\" in " + s; return false; }
            steps.push_back({name, -1});
            i = j;
        } else if (s[i] == '[') {
            size_t close = s.find(']', i);
            int64_t k = 0;
            // ParseInt also refuses the empty text of `[]`. The lower limit of 0 keeps out
            // negative indexes, so -1 stays free to mark a name step.
            if (close == std::string::npos || !ParseInt(s.substr(i + 1, close - i - 1), 0, std::numeric_limits<int32_t>::max(), k)) {
                err = "expected [index] with a whole number in " + s;
                return false;
            }
            steps.push_back({"", k});
            i = close + 1;
        } else {
            err = std::string("unexpected \"") + s[i] + "\" in " + s;
            return false;
        }
    }
    return true;
}

// Compares whole words, so `-` is an operator but `-5` is a literal. That's why operators need
// blanks around them.
bool IsArithmetic(const std::string& w) { return w == "+" || w == "-" || w == "*" || w == "/"; }

// A word on the right of a comparison that is a reference rather than a misspelt literal: it has a
// prefix, a step, or is one of the clock words. A bare `abc` stays a bad value.
bool LooksLikeRef(const std::string& w) {
    // Only a guess at what was meant. ParseRef still checks the word, so `A.1` is reported as a
    // bad field name rather than as a bad literal.
    if (w.rfind("path:", 0) == 0 || w.rfind("setting:", 0) == 0) return true;
    if (w == "time" || w == "frame" || w == "since" || w == "frames-since") return true;
    return !w.empty() && IsIdentStart(w[0]) && w.find_first_of(".[") != std::string::npos;
}

// What one line may name: variables defined by earlier `let` lines, and `DATA`.
struct Scope {
    // A reference to the set owned by Parse, so names added by later `let` lines show up without
    // rebuilding the Scope. The set must outlive it.
    const std::set<std::string>& vars;

    bool Check(const std::string& name, std::string& err) const {
        if (vars.count(name)) return true;
        err = "unknown variable \"$" + name + "\"";
        // The candidates include `DATA` and the names passed to Parse as already known, since they
        // sit in the same set.
        std::string near = Nearest(name, std::vector<std::string>(vars.begin(), vars.end()));
        if (!near.empty()) err += "; did you mean \"$" + near + "\"?";
        else err += " (define it with let " + name + " ... on an earlier line)";
        return false;
    }

    // `$NAME` alone, or a bare word with `$NAME` inside (`$DATA/shot.png`). False without err when
    // the word holds no `$`; quoted strings are taken as written.
    bool Variable(const std::string& raw, Expr::Operand& o, std::string& err) const {
        // True means the word was recognised as holding a variable, not that it is valid. Callers
        // must look at `err` after a true result, and it has to be empty beforehand for that to
        // work.
        if (raw.empty() || raw[0] == '"' || raw.find('$') == std::string::npos) return false;
        if (raw[0] == '$' && IsIdent(raw.substr(1))) {
            o.kind = Expr::Operand::Kind::Var;
            o.var = raw.substr(1);
            // Check is called for its message. The result is true either way, since the word has
            // the form of a variable.
            return Check(o.var, err) || true;
        }
        if (raw.find('"') != std::string::npos) { err = "stray quote in " + raw; return true; }
        o.kind = Expr::Operand::Kind::Text;
        // Cuts the word into pieces, where true marks a variable name and false plain text.
        // `$DATA/shot.png` gives {true, "DATA"}, then {false, "/shot.png"}; `$A$B` gives two
        // variables with nothing between.
        for (size_t i = 0; i < raw.size();) {
            size_t d = raw.find('$', i);
            if (d != i) {
                o.text.emplace_back(false, raw.substr(i, d == std::string::npos ? std::string::npos : d - i));
                if (d == std::string::npos) break;
            }
            size_t j = d + 1;
            while (j < raw.size() && IsIdentChar(raw[j])) ++j;
            // The name runs as far as identifier characters go, so `$A_b` names `A_b`, and a `$`
            // with no name after it is an error.
            std::string name = raw.substr(d + 1, j - d - 1);
            if (!IsIdent(name)) { err = "expected a variable name after \"$\" in " + raw; return true; }
            if (!Check(name, err)) return true;
            o.text.emplace_back(true, name);
            i = j;
        }
        return true;
    }

    // One operand: a literal, a variable, or (where allowed) a reference.
    bool Operand(const std::string& raw, bool refs, Expr::Operand& o, std::string& err) const {
        // Messages are collected here rather than in `err`, so the failed try as a literal leaves
        // nothing behind when the word then parses as a reference.
        std::string why;
        if (Variable(raw, o, why)) {
            err = why;
            return why.empty();
        }
        // Tried before references; when both fail, the message from this step is the one reported.
        if (ParseLiteral(raw, o.literal, why)) {
            o.kind = Expr::Operand::Kind::Literal;
            return true;
        }
        if (refs && LooksLikeRef(raw)) {
            o.kind = Expr::Operand::Kind::Ref;
            return ParseRef(raw, o.ref, err);
        }
        err = why;
        if (refs) err += "; a value may also be $NAME or a reference such as Type.field";
        return false;
    }

    // Words [from, to) as operands joined by + - * /. Literals alone are folded, so a constant
    // expression is checked here like a number written out.
    bool Expression(const std::vector<Token>& args, size_t from, size_t to, bool refs, Expr& e, std::string& err) const {
        e = Expr{};
        if (from >= to) { err = "expected a value"; return false; }
        // The text is rebuilt from the words with single blanks and is used in messages. It's
        // copied over when the expression is folded, so the message still shows what was written.
        for (size_t k = from; k < to; ++k) e.text += (k > from ? " " : "") + args[k].raw;
        for (size_t k = from; k < to; ++k) {
            const std::string& w = args[k].raw;
            // Operands sit at even offsets and operators at odd ones. `2 + 3 * 4` gives the
            // operands 2, 3, 4 and the ops "+*", and is folded below to 14.
            bool wantOperand = (k - from) % 2 == 0;
            if (wantOperand) {
                if (IsArithmetic(w)) { err = "expected a value before \"" + w + "\" in " + e.text; return false; }
                Expr::Operand o;
                if (!Operand(w, refs, o, err)) return false;
                e.operands.push_back(std::move(o));
            } else if (IsArithmetic(w)) {
                e.ops += w[0];
            } else {
                err = "expected + - * / between \"" + args[k - 1].raw + "\" and \"" + w + "\"";
                // Helps with `2 -3`, where `-3` is one word: the message suggests writing `- 3`.
                if (w.size() > 1 && IsArithmetic(w.substr(0, 1))) err += " (write \"" + w.substr(0, 1) + " " + w.substr(1) + "\")";
                return false;
            }
        }
        // A complete expression has one operand more than it has operators. Equal counts mean that
        // it ended on an operator, as in `1 +`.
        if (e.operands.size() == e.ops.size()) { err = "expected a value after \"" + args[to - 1].raw + "\""; return false; }
        // A single operand may be of any type, so strings, booleans and null pass here. The number
        // check below applies only to arithmetic.
        if (e.ops.empty()) return true;
        bool constant = true;
        for (const auto& o : e.operands) {
            // Variables and references get through, because their type isn't known until they have
            // a value.
            if (o.kind == Expr::Operand::Kind::Text || (o.kind == Expr::Operand::Kind::Literal && !o.literal.is_number())) {
                err = "arithmetic needs numbers, got " + (o.kind == Expr::Operand::Kind::Literal ? JsonText(o.literal) : std::string("text")) +
                      " in " + e.text;
                return false;
            }
            constant = constant && o.kind == Expr::Operand::Kind::Literal;
        }
        // With a variable or reference among the operands nothing can be computed yet, so even a
        // division by a literal 0 isn't reported here.
        if (!constant) return true;
        std::vector<double> v;
        for (const auto& o : e.operands) v.push_back(o.literal.get<double>());
        double result = 0;
        std::string why;
        if (!Arithmetic(v, e.ops, result, why)) { err = why + " in " + e.text; return false; }
        Expr folded;
        folded.text = e.text;
        folded.operands.resize(1);
        // No kind is set, so this counts on a new operand being a literal by default.
        folded.operands[0].literal = result;
        e = std::move(folded);
        return true;
    }

    // A whole-number argument: frames, `within`. Constants are range-checked here.
    bool Count(const std::vector<Token>& args, size_t from, size_t to, int64_t lo, Expr& e, int64_t& out, const char* what,
               std::string& err) const {
        // A single plain word is read as an integer, so that the message can quote it as written.
        // Words with `$`, a dot or an `e` go through Expression instead: `1e3`, `$N`,
        // `Type.count`, and clock words such as `time`, each of which holds an `e`.
        if (to == from + 1 && args[from].raw.find('$') == std::string::npos && args[from].raw.find_first_of(".eE") == std::string::npos) {
            int64_t v = 0;
            // The upper limit is left wide open so that a number which is valid but too big gets
            // the clearer message below.
            if (!ParseInt(args[from].raw, lo, std::numeric_limits<int64_t>::max(), v)) {
                err = std::string("expected a whole number of ") + what + " from " + std::to_string(lo) + ", got \"" + args[from].raw + "\"";
                return false;
            }
            if (v > kMaxScriptFrames) {
                err = std::to_string(v) + " " + what + " is more than a day of game time at any frame rate (at most " +
                      std::to_string(kMaxScriptFrames) + ")";
                return false;
            }
            e = Expr{};
            e.text = args[from].raw;
            e.operands.resize(1);
            e.operands[0].literal = v;
            out = v;
            return true;
        }
        if (!Expression(args, from, to, true, e, err)) return false;
        // `out` isn't touched for an expression that depends on a variable or a reference. The
        // caller's earlier value stays, and `e` is what counts.
        if (!e.Constant()) return true;
        std::string why;
        // Reached by constants that weren't a plain integer: `2 * 30` folds to 60.0 and is
        // accepted, `5 / 2` gives 2.5 and is refused.
        if (!WholeNumber(e.value(), lo, out, why)) {
            err = std::string("expected a whole number of ") + what + " from " + std::to_string(lo) + ", got " + why;
            return false;
        }
        return true;
    }

    // Seconds of game time: wait, timeout. Constants are range-checked here.
    bool Seconds(const std::vector<Token>& args, size_t from, size_t to, Expr& e, double& out, const char* what, std::string& err) const {
        if (!Expression(args, from, to, true, e, err)) {
            // Recognises the message by its first words, which come from ParseLiteral. Changing
            // that text there would silently turn this replacement off.
            if (to == from + 1 && err.rfind("bad value", 0) == 0) err = std::string("expected ") + what + " from 0, got \"" + args[from].raw + "\"";
            return false;
        }
        // As in Count, `out` keeps its old value when the expression isn't constant.
        if (!e.Constant()) return true;
        std::string why;
        if (!SecondsValue(e.value(), out, why)) { err = std::string("expected ") + what + " from 0, got " + why; return false; }
        return true;
    }
};

// Tries the forms in turn and relies on `err` being empty on entry, because an empty `err` after a
// failure means that the form didn't fit, not that it was wrong.
bool ParsePoint(const std::vector<Token>& args, const Scope& scope, Point& p, std::string& err) {
    const char* forms = "expected a point: X Y, world X Y Z, @REF or #Type.Method";
    // A coordinate is a number or `$NAME`; `at` keeps them when any is a variable.
    auto coords = [&](size_t from, size_t n) {
        // All coordinates are collected first, since a variable in the last one changes how the
        // earlier ones are stored.
        std::vector<Expr> at(n);
        bool variable = false;
        for (size_t k = 0; k < n; ++k) {
            const std::string& w = args[from + k].raw;
            Expr::Operand o;
            double d = 0;
            if (w.size() > 1 && w[0] == '$' && IsIdent(w.substr(1))) {
                if (!scope.Check(w.substr(1), err)) return false;
                o.kind = Expr::Operand::Kind::Var;
                o.var = w.substr(1);
                variable = true;
            } else if (ParseDouble(w, d)) {
                o.literal = d;
            } else {
                // False with no message: the word is neither a number nor a variable, and the
                // caller chooses what to say. An unknown variable, by contrast, has already set
                // `err`.
                return false;
            }
            at[k].text = w;
            at[k].operands.push_back(std::move(o));
        }
        // One variable is enough to move all the coordinates into `p.at`, plain numbers included.
        // `$X 200` therefore fills `p.at` with two expressions and leaves `p.screen` alone.
        if (variable) p.at = std::move(at);
        else if (n == 2) p.screen = {static_cast<float>(at[0].value().get<double>()), static_cast<float>(at[1].value().get<double>())};
        else
            p.world = {static_cast<float>(at[0].value().get<double>()), static_cast<float>(at[1].value().get<double>()),
                       static_cast<float>(at[2].value().get<double>())};
        return true;
    };
    // `world` is excluded so that an incomplete `world 5` gets the message about three numbers.
    // Two words that aren't coordinates fall through to the general message at the end.
    if (args.size() == 2 && args[0].raw != "world") {
        p.kind = Point::Kind::Screen;
        if (coords(0, 2)) return true;
        if (!err.empty()) return false;
    }
    if (!args.empty() && args[0].raw == "world") {
        p.kind = Point::Kind::World;
        if (args.size() == 4 && coords(1, 3)) return true;
        // A message about an unknown variable is more exact, so it isn't overwritten.
        if (err.empty()) err = "expected world X Y Z with three numbers";
        return false;
    }
    if (args.size() == 1 && args[0].raw.size() > 1 && args[0].raw[0] == '@') {
        p.kind = Point::Kind::Object;
        // The `@` is cut off first, so the text stored in the reference doesn't include it.
        return ParseRef(args[0].raw.substr(1), p.ref, err);
    }
    if (args.size() == 1 && args[0].raw.size() > 1 && args[0].raw[0] == '#') {
        const std::string& s = args[0].raw;
        size_t dot = s.find('.');
        // For `#Menu.Play` the dot is at 5, so the type is the 4 characters after `#`. Only the
        // first dot splits; in `#A.B.c` the method would be `B.c`, which isn't an identifier and
        // is refused.
        std::string type = s.substr(1, dot == std::string::npos ? std::string::npos : dot - 1);
        std::string method = dot == std::string::npos ? "" : s.substr(dot + 1);
        if (!IsIdent(type) || !IsIdent(method)) { err = "expected #Type.Method, got " + s; return false; }
        p.kind = Point::Kind::Button;
        p.type = type;
        p.method = method;
        return true;
    }
    err = forms;
    if (!args.empty()) err += ", got \"" + args[0].raw + (args.size() > 1 ? " ...\"" : "\"");
    return false;
}

bool ParseOpWord(const std::string& w, Op& op, std::string& err) {
    if (ParseOp(w, op)) return true;
    err = "unknown operator \"" + w + "\" (one of == != < <= > >=)";
    if (w == "=") err += "; did you mean \"==\"?";
    return false;
}

// REF OP VALUE from `from` to `to`; VALUE may be an expression or another reference.
bool ParseCondition(const std::vector<Token>& args, size_t from, size_t to, const Scope& scope, Condition& c, std::string& err) {
    // The value needs at least one word but may have more, as in `Type.hp > 10 + $N`.
    if (to < from + 3) { err = "expected REF OP VALUE"; return false; }
    if (!ParseRef(args[from].raw, c.ref, err)) return false;
    if (!ParseOpWord(args[from + 1].raw, c.op, err)) return false;
    if (!scope.Expression(args, from + 2, to, true, c.rhs, err)) return false;
    // `c.literal` is filled only for a constant right side. Otherwise `c.rhs` has to be evaluated
    // first.
    if (c.rhs.Constant()) c.literal = c.rhs.value();
    return true;
}

// A word that is an event field: key=value with a key, not an operator such as == or <=.
bool IsEventField(const std::string& w) {
    // The operators `<=`, `>=` and `!=` also have a character before their `=`, so they need the
    // ParseOp test; `==` already fails on the position. This is what ends the field list in `Hit
    // by=1 >= 2`: `by=1` is a field, `>=` isn't.
    size_t eq = w.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    Op op;
    return !ParseOp(w, op);
}

// key=value: the value is a literal, `$NAME` (or a bare word holding one), or a bare word read as a
// string.
bool ParseEventField(const std::string& raw, const Scope& scope, std::pair<std::string, Expr>& out, std::string& err) {
    // Splits at the first `=`, so `k=a=b` has the value `a=b`.
    size_t eq = raw.find('=');
    if (eq == std::string::npos || eq == 0) { err = "expected key=value, got \"" + raw + "\""; return false; }
    out.first = raw.substr(0, eq);
    std::string v = raw.substr(eq + 1);
    Expr& e = out.second;
    e = Expr{};
    e.text = v;
    e.operands.resize(1);
    Expr::Operand& o = e.operands[0];
    // True only says that the value holds a variable. Whether it's a known and well-formed one
    // shows in `err`.
    if (scope.Variable(v, o, err)) return err.empty();
    std::string ignored;
    // Literals come before bare words, so `n=3` is a number, `n="3"` a string and `n=abc` falls
    // through to become the string abc. A badly quoted string fails in both, and Word gives the
    // message.
    if (ParseLiteral(v, o.literal, ignored)) return true;
    std::string word;
    if (!Word(v, word, err)) return false;
    o.literal = word;
    return true;
}

// KIND [key=value ...] from `from`; stops at the first word that is not a field. Returns that index.
bool ParseEventMatch(const std::vector<Token>& args, size_t from, const Scope& scope, EventMatch& m, size_t& next, std::string& err) {
    if (from >= args.size()) { err = "expected an event KIND"; return false; }
    if (!Word(args[from].raw, m.kind, err)) return false;
    // Refusing a field here catches a forgotten KIND: in `wait-event by=1` the field would
    // otherwise be taken for the kind.
    if (m.kind.empty() || IsEventField(args[from].raw)) { err = "expected an event KIND, got \"" + args[from].raw + "\""; return false; }
    size_t k = from + 1;
    for (; k < args.size() && IsEventField(args[k].raw); ++k) {
        std::pair<std::string, Expr> f;
        if (!ParseEventField(args[k].raw, scope, f, err)) return false;
        m.fields.push_back(std::move(f));
    }
    // May equal `args.size()` when the fields run to the end, so callers must compare before they
    // use it as an index.
    next = k;
    return true;
}

// `[timeout SECONDS] [within F frames]` from `from` to the end, in either order.
bool ParseBounds(const std::vector<Token>& args, size_t from, const Scope& scope, Command& cmd, std::string& err) {
    cmd.seconds = 60;  // the time-out when none is written; `timeout` stays empty
    bool sawTimeout = false, sawWithin = false;
    for (size_t k = from; k < args.size();) {
        const std::string& w = args[k].raw;
        if (w == "timeout" && !sawTimeout) {
            sawTimeout = true;
            // SECONDS may be several words, so it runs up to the next keyword. In `timeout 2 * 3
            // within 10 frames` the words 1 to 3 fold to 6 seconds, and the loop goes on at word
            // 4.
            size_t end = k + 1;
            while (end < args.size() && args[end].raw != "within" && args[end].raw != "timeout") ++end;
            if (end == k + 1) { err = "expected timeout SECONDS"; return false; }
            // For something like `timeout $T`, `cmd.seconds` keeps the 60 set above and
            // `cmd.timeout` holds the expression to evaluate.
            if (!scope.Seconds(args, k + 1, end, cmd.timeout, cmd.seconds, "timeout seconds", err)) return false;
            k = end;
        } else if (w == "within" && !sawWithin) {
            sawWithin = true;
            size_t end = k + 1;
            while (end < args.size() && args[end].raw != "frames" && args[end].raw != "frame" && args[end].raw != "timeout") ++end;
            // F must be followed by `frame` or `frames`. Stopping at `timeout` as well keeps a
            // forgotten unit from swallowing the next bound.
            if (end == args.size() || end == k + 1 || args[end].raw == "timeout") { err = "expected within F frames"; return false; }
            int64_t ignored = 0;
            // The number itself is dropped because `cmd.within` holds it in either case, constant
            // or not. The limit of 1 refuses `within 0 frames`.
            if (!scope.Count(args, k + 1, end, 1, cmd.within, ignored, "frames after within", err)) return false;
            k = end + 1;
        } else {
            err = "expected timeout SECONDS or within F frames, got \"" + w + "\"";
            if (w != "timeout" && w != "within") {
                err += DidYouMean(w, {"timeout", "within"});
            } else {
                // Both keywords are accepted above the first time, so getting here with one of
                // them means a repeat.
                err = "\"" + w + "\" given twice";
            }
            return false;
        }
    }
    // A bound in frames alone is the whole bound: the default time-out would cut it short at a
    // low rate. A day of frames still ends it.
    if (sawWithin && !sawTimeout) cmd.seconds = kMaxScriptSeconds;
    return true;
}

// Fills one Command in place from the words after the command name. When Run returns false the
// command may be half filled; `err` has the reason and Parse discards the command.
struct LineParser {
    Command& cmd;
    const std::vector<Token>& args;
    const Scope& scope;
    std::string err;

    // Counts words, unlike Scope::Count, which reads a number. Both limits are inclusive.
    bool Count(size_t lo, size_t hi, const char* usage) {
        if (args.size() >= lo && args.size() <= hi) return true;
        err = std::string("usage: ") + usage;
        return false;
    }

    // A file name or typed text: one word, a literal or holding `$NAME`.
    bool Text(const std::string& raw) {
        cmd.expr = Expr{};
        cmd.expr.text = raw;
        cmd.expr.operands.resize(1);
        // With a variable in the word `cmd.text` is left empty and only `cmd.expr` describes it.
        // Plain text goes into both.
        if (scope.Variable(raw, cmd.expr.operands[0], err)) return err.empty();
        if (!Word(raw, cmd.text, err)) return false;
        cmd.expr.operands[0].literal = cmd.text;
        return true;
    }

    // Branches check how many words there are before they index `args`; keep that order in new
    // ones, or a short line reads past the end.
    bool Run(const std::string& name) {
        using K = Command::Kind;
        constexpr size_t kAny = std::numeric_limits<size_t>::max();
        if (name == "seed") {
            cmd.kind = K::Seed;
            if (!Count(1, 1, "seed N")) return false;
            if (!ParseU64(args[0].raw, cmd.seed)) { err = "expected a whole number from 0, got \"" + args[0].raw + "\""; return false; }
        } else if (name == "setting") {
            cmd.kind = K::Setting;
            if (!Count(3, 3, "setting KEY int|float|string VALUE")) return false;
            if (!Word(args[0].raw, cmd.key, err)) return false;
            if (cmd.key.empty()) { err = "empty setting key"; return false; }
            cmd.settingType = args[1].raw;
            // A quoted value is let through, so `"$5"` is stored as those two characters.
            if (args[2].raw.find('$') != std::string::npos && args[2].raw[0] != '"') {
                err = "a setting is stored before the script runs, so its value is written out, not $NAME";
                return false;
            }
            if (cmd.settingType == "int") {
                int64_t v = 0;
                // The limits are those of `int`, although `cmd.value` receives a 64-bit number.
                if (!ParseInt(args[2].raw, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v)) {
                    err = "expected an int value, got \"" + args[2].raw + "\"";
                    return false;
                }
                cmd.value = v;
            } else if (cmd.settingType == "float") {
                double v = 0;
                if (!ParseDouble(args[2].raw, v)) { err = "expected a float value, got \"" + args[2].raw + "\""; return false; }
                // Stored as a 32-bit float: a larger value would be stored as infinity, a tinier one as 0.
                if (std::fabs(v) > std::numeric_limits<float>::max() || (v != 0 && static_cast<float>(v) == 0)) {
                    // `1e39` is refused by the first test and `1e-50` by the second. The `v != 0`
                    // part lets a written 0 through.
                    err = "float value " + args[2].raw + " is out of a float's range (about 1.4e-45 to 3.4e38 either side of 0)";
                    return false;
                }
                cmd.value = v;
            } else if (cmd.settingType == "string") {
                std::string s;
                if (!Word(args[2].raw, s, err)) return false;
                cmd.value = s;
            } else {
                err = "expected type int, float or string, got \"" + cmd.settingType + "\"";
                return false;
            }
        } else if (name == "frames") {
            cmd.kind = K::Frames;
            if (!Count(1, kAny, "frames N")) return false;
            if (!scope.Count(args, 0, args.size(), 0, cmd.expr, cmd.frames, "frames", err)) return false;
        } else if (name == "wait") {
            cmd.kind = K::Wait;
            if (!Count(1, kAny, "wait SECONDS")) return false;
            if (!scope.Seconds(args, 0, args.size(), cmd.expr, cmd.seconds, "seconds", err)) return false;
        } else if (name == "wait-until") {
            cmd.kind = K::WaitUntil;
            if (!Count(3, kAny, "wait-until REF OP VALUE [timeout SECONDS] [within F frames]")) return false;
            // The bounds start at the first word where an operator could go and none is.
            size_t end = 3;
            while (end < args.size() && IsArithmetic(args[end].raw)) end += 2;
            // Each operator moves `end` past itself and its operand. In `A.x > 2 + $N timeout 5`,
            // `end` goes from 3 to 5, where the bounds start. With a dangling `+` it lands beyond
            // the last word, so it's clamped here, and the condition fails before ParseBounds can
            // use it.
            if (!ParseCondition(args, 0, std::min(end, args.size()), scope, cmd.cond, err)) return false;
            if (!ParseBounds(args, end, scope, cmd, err)) return false;
        } else if (IsPointerCommand(name)) {
            cmd.kind = name == "press" ? K::Press : name == "move" ? K::Move : name == "release" ? K::Release : K::Tap;
            if (!ParsePoint(args, scope, cmd.point, err)) return false;
        } else if (name == "type") {
            cmd.kind = K::Type;
            if (!Count(2, 2, "type REF TEXT (quote text with spaces)")) return false;
            if (!ParseRef(args[0].raw, cmd.ref, err)) return false;
            if (!Text(args[1].raw)) return false;
        } else if (name == "expect") {
            cmd.kind = K::Expect;
            if (!Count(3, kAny, "expect REF OP VALUE")) return false;
            if (!ParseCondition(args, 0, args.size(), scope, cmd.cond, err)) return false;
        } else if (name == "let") {
            cmd.kind = K::Let;
            if (!Count(2, kAny, "let NAME VALUE")) return false;
            const std::string& n = args[0].raw;
            if (!n.empty() && n[0] == '$') { err = "write the name without \"$\": let " + n.substr(1) + " ..."; return false; }
            if (!IsIdent(n)) { err = "expected a variable name (letters, digits, _), got \"" + n + "\""; return false; }
            if (n == "DATA") { err = "$DATA is the data folder and cannot be redefined"; return false; }
            cmd.key = n;
            // The name is added to the scope by Parse only after this line succeeds, so `let n $n
            // + 1` works only if an earlier line defined `n`.
            if (!scope.Expression(args, 1, args.size(), true, cmd.expr, err)) return false;
        } else if (name == "expect-event" || name == "expect-no-event") {
            cmd.kind = name == "expect-event" ? K::ExpectEvent : K::ExpectNoEvent;
            if (args.empty()) { err = "expected " + name + " KIND [key=value ...]"; return false; }
            if (!Word(args[0].raw, cmd.event.kind, err)) return false;
            // Each remaining word must be a field, so a stray word is an error here, where
            // ParseEventMatch would stop and leave it to its caller.
            for (size_t k = 1; k < args.size(); ++k) {
                std::pair<std::string, Expr> f;
                if (!ParseEventField(args[k].raw, scope, f, err)) return false;
                cmd.event.fields.push_back(std::move(f));
            }
        } else if (name == "expect-events") {
            cmd.kind = K::ExpectEvents;
            const char* usage = "usage: expect-events KIND [key=value ...] OP N";
            size_t next = 0;
            if (args.empty()) { err = usage; return false; }
            if (!ParseEventMatch(args, 0, scope, cmd.event, next, err)) return false;
            // Two more words are needed after the fields, the operator and a value. In
            // `expect-events Hit by=1 >= 2`, next is 2 and there are 4 words, which is just
            // enough.
            if (next + 2 > args.size()) { err = usage; return false; }
            if (!ParseOpWord(args[next].raw, cmd.op, err)) return false;
            if (!scope.Expression(args, next + 1, args.size(), true, cmd.expr, err)) return false;
        } else if (name == "wait-event") {
            cmd.kind = K::WaitEvent;
            size_t next = 0;
            if (args.empty()) { err = "usage: wait-event KIND [key=value ...] [timeout SECONDS] [within F frames]"; return false; }
            if (!ParseEventMatch(args, 0, scope, cmd.event, next, err)) return false;
            if (!ParseBounds(args, next, scope, cmd, err)) return false;
        } else if (name == "expect-order") {
            cmd.kind = K::ExpectOrder;
            const char* usage = "usage: expect-order KIND1 [key=value ...] KIND2 [key=value ...]";
            size_t next = 0, end = 0;
            if (args.empty()) { err = usage; return false; }
            if (!ParseEventMatch(args, 0, scope, cmd.event, next, err)) return false;
            if (next >= args.size()) { err = usage; return false; }
            // The second event starts at the first word that isn't a field of the first one: in `A
            // x=1 B y=2` that's word 2, and `end` becomes 4.
            if (!ParseEventMatch(args, next, scope, cmd.second, end, err)) return false;
            // A third KIND stops the second match early and is reported here.
            if (end != args.size()) { err = "unexpected \"" + args[end].raw + "\" after the second event; " + usage; return false; }
        } else if (name == "expect-missing" || name == "expect-hidden") {
            cmd.kind = name == "expect-missing" ? K::ExpectMissing : K::ExpectHidden;
            if (!Count(1, 1, name == "expect-missing" ? "expect-missing REF" : "expect-hidden REF")) return false;
            if (!ParseRef(args[0].raw, cmd.ref, err)) return false;
        } else if (name == "mark") {
            cmd.kind = K::Mark;
            if (!Count(0, 0, "mark")) return false;
        } else if (name == "background") {
            cmd.kind = K::Background;
            if (!Count(0, 0, "background")) return false;
        } else if (name == "dump" || name == "screenshot") {
            cmd.kind = name == "dump" ? K::Dump : K::Screenshot;
            if (!Count(1, 1, name == "dump" ? "dump FILE" : "screenshot FILE")) return false;
            if (!Text(args[0].raw)) return false;
            // `cmd.text` is also empty when the name holds a variable, so the test applies only to
            // a constant name.
            if (cmd.expr.Constant() && cmd.text.empty()) { err = "empty file name"; return false; }
        } else if (name == "ads") {
            cmd.kind = K::Ads;
            if (!Count(1, 1, "ads fail|ok")) return false;
            if (args[0].raw != "fail" && args[0].raw != "ok") { err = "expected ads fail or ads ok, got \"" + args[0].raw + "\""; return false; }
            cmd.adsFail = args[0].raw == "fail";
        } else if (name == "key") {
            cmd.kind = K::Key;
            if (!Count(1, 1, "key NAME (Escape, Back, Tab, Shift+Tab, Enter, F11, ...) or key \"TEXT\"")) return false;
            // Quotes choose between text and a key name. Quoted text goes into `cmd.text` and
            // returns early, leaving `cmd.keyPress` unset.
            if (!args[0].raw.empty() && args[0].raw[0] == '"') {
                if (!Unquote(args[0].raw, cmd.text, err)) return false;
                if (cmd.text.empty()) { err = "empty text"; return false; }
                return true;
            }
            auto press = KeyNames::Parse(args[0].raw);
            if (!press) {
                err = "unknown key \"" + args[0].raw + "\"";
                std::vector<std::string> names;
                for (const auto& [n, k] : KeyNames::all) names.emplace_back(n);
                err += DidYouMean(args[0].raw, names);
                return false;
            }
            cmd.keyPress = *press;
        } else {
            err = "unknown command \"" + name + "\"";
            err += DidYouMean(name, CommandNames());
            return false;
        }
        return true;
    }
};

}  // namespace

const char* OpName(Op op) {
    switch (op) {
        case Op::Eq: return "==";
        case Op::Ne: return "!=";
        case Op::Lt: return "<";
        case Op::Le: return "<=";
        case Op::Gt: return ">";
        case Op::Ge: return ">=";
    }
    // Reached only by a value outside the enumerators. With no `default` above, a compiler can
    // warn when a new operator has no case.
    return "?";
}

// Parse uses this to find the line after which `setting` is refused, so a new command that runs
// frames has to be listed here. `press`, `move`, `release` and `type` don't count.
bool Command::AdvancesTime() const {
    return kind == Kind::Frames || kind == Kind::Wait || kind == Kind::WaitUntil || kind == Kind::WaitEvent || kind == Kind::Tap;
}

std::string ScriptError::Format() const { return "script line " + std::to_string(line) + ": " + message; }

bool ParseLiteral(const std::string& raw, Json& out, std::string& err) {
    double v = 0;
    // Matches exact lower case, so `True` is a bad value.
    if (raw == "true" || raw == "false") out = raw == "true";
    else if (raw == "null") out = nullptr;
    else if (!raw.empty() && raw[0] == '"') {
        std::string s;
        if (!Unquote(raw, s, err)) return false;
        // Numbers are stored as doubles even when written whole, so `5` becomes 5.0, whereas
        // Scope::Count stores an integer.
        out = s;
    } else if (ParseDouble(raw, v)) out = v;
    else {
        err = "bad value \"" + raw + "\" (a number, true, false, null or a \"double-quoted string\")";
        return false;
    }
    return true;
}

bool ParseRef(const std::string& raw, ValueRef& r, std::string& err) {
    r = ValueRef{};
    r.text = raw;
    // The clock words are valid identifiers, so they must be tested before the type branch, which
    // would take `time` for a type with no steps. `time.x` isn't an exact match and does go there.
    if (raw == "time") { r.kind = ValueRef::Kind::Time; return true; }
    if (raw == "frame") { r.kind = ValueRef::Kind::Frame; return true; }
    if (raw == "since") { r.kind = ValueRef::Kind::Since; return true; }
    if (raw == "frames-since") { r.kind = ValueRef::Kind::FramesSince; return true; }
    if (raw.rfind("setting:", 0) == 0) {
        r.kind = ValueRef::Kind::Setting;
        // All that follows the 8 characters of `setting:` is the key, dots and brackets included,
        // so a setting has no steps.
        if (!Word(raw.substr(8), r.head, err)) return false;
        if (r.head.empty()) { err = "expected setting:KEY"; return false; }
        return true;
    }
    if (raw.rfind("path:", 0) == 0) {
        r.kind = ValueRef::Kind::Path;
        size_t i = 5;
        if (i < raw.size() && raw[i] == '"') {
            // A quoted path may hold dots, spaces and brackets: path:"/Canvas/Button (1)".active
            size_t close = i + 1;
            while (close < raw.size() && raw[close] != '"') close += raw[close] == '\\' ? 2 : 1;
            // The scan jumps two characters at a backslash, so that `\"` doesn't end the path.
            // That jump can land beyond the end of the text, hence `>=`.
            if (close >= raw.size()) { err = "unterminated string in " + raw; return false; }
            if (!Unquote(raw.substr(i, close - i + 1), r.head, err)) return false;
            i = close + 1;
        } else {
            size_t end = raw.find_first_of(".[", i);
            // Without quotes the path ends at the first `.` or `[`, so object names that hold
            // these characters need the quoted form.
            r.head = raw.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? raw.size() : end;
        }
        // The path must start at the root and name something; `/` alone is refused.
        if (r.head.size() < 2 || r.head[0] != '/') { err = "expected path:/Root/Child, got \"" + raw + "\""; return false; }
        return ParseSteps(raw, i, r.steps, err);
    }
    r.kind = ValueRef::Kind::Type;
    size_t j = 0;
    while (j < raw.size() && IsIdentChar(raw[j])) ++j;
    r.head = raw.substr(0, j);
    if (!IsIdent(r.head)) {
        err = "expected a reference (Type.field, path:/Root/Child, setting:KEY, time, frame, since or frames-since), got \"" + raw +
              "\"";
        return false;
    }
    // Steps start right after the identifier, so in `Enemy-hp` the head is `Enemy` and ParseSteps
    // reports the unexpected `-`.
    return ParseSteps(raw, j, r.steps, err);
}

Script Parse(std::string_view text, const std::vector<std::string>& known) {
    Script s;
    if (text.size() > kMaxScriptBytes) {
        s.errors.push_back({1, "the script is " + std::to_string(text.size()) + " bytes; at most " + std::to_string(kMaxScriptBytes) +
                                   " (4 MB) are read"});
        return s;
    }
    // One command a line at most, reserved up front: growing the list would hold two copies at once.
    s.commands.reserve(std::min<size_t>(kMaxScriptLines, 1 + static_cast<size_t>(std::count(text.begin(), text.end(), '\n'))));
    // `known` holds names that count as defined before the first line.
    std::set<std::string> vars(known.begin(), known.end());
    vars.insert("DATA");
    const Scope scope{vars};
    int lineNo = 0;
    // 0 means that no such command has been seen yet; it can't be a real line, as numbering starts
    // at 1.
    int firstTimeLine = 0;
    size_t pos = 0;
    // `<=` together with the jump to size + 1 handles a last line without a newline. For "a\nb" (3
    // characters) `pos` goes 0, 2, 4: the second round takes `b`, and 4 ends the loop. Empty text
    // gives one blank line.
    while (pos <= text.size()) {
        size_t nl = text.find('\n', pos);
        std::string_view lineView = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++lineNo;
        std::string line(lineView);
        std::vector<Token> tokens;
        std::string err;
        if (!Tokenize(line, tokens, err)) { s.errors.push_back({lineNo, err}); continue; }
        if (tokens.empty()) continue;
        // Tested after blank and comment lines are skipped, so such lines beyond the limit do no
        // harm.
        if (lineNo > kMaxScriptLines) {
            s.errors.push_back({lineNo, "the script has more than " + std::to_string(kMaxScriptLines) + " lines; split it"});
            break;
        }
        if (tokens.size() > kMaxScriptWords) {
            s.errors.push_back({lineNo, "more than " + std::to_string(kMaxScriptWords) + " words on one line"});
            continue;
        }
        Command cmd;
        cmd.line = lineNo;
        // The source line keeps any trailing comment; only the blanks at its ends are cut.
        cmd.source = Trim(line);
        std::vector<Token> args(tokens.begin() + 1, tokens.end());
        LineParser p{cmd, args, scope, {}};
        if (!p.Run(tokens[0].raw)) {
            s.errors.push_back({lineNo, p.err});
            continue;
        }
        // `firstTimeLine` comes only from lines that parsed, so a faulty `wait` doesn't add this
        // error to the settings after it.
        if (cmd.kind == Command::Kind::Setting && firstTimeLine) {
            s.errors.push_back({lineNo, "setting must come before the first command that runs frames (line " +
                                            std::to_string(firstTimeLine) + ")"});
            continue;
        }
        if (cmd.AdvancesTime() && !firstTimeLine) firstTimeLine = lineNo;
        // Must come before the move below, which empties `cmd`. A `let` that failed never gets
        // here, so later uses of its name are reported as unknown too.
        if (cmd.kind == Command::Kind::Let) vars.insert(cmd.key);
        s.commands.push_back(std::move(cmd));
    }
    return s;
}

// Expects one value more than there are operators. For 8 - 6 / 2 * 3 the minus opens a second term
// {8, 6}, the division makes that 3, the product makes it 9, and the sum is 8 - 9 = -1.
bool Arithmetic(const std::vector<double>& v, const std::string& ops, double& out, std::string& why) {
    // * and / first, into terms joined by + and -.
    std::vector<double> terms{v.empty() ? 0 : v[0]};
    std::string signs;
    for (size_t k = 0; k < ops.size() && k + 1 < v.size(); ++k) {
        const double x = v[k + 1];
        if (ops[k] == '*') terms.back() *= x;
        else if (ops[k] == '/') {
            if (x == 0) { why = "division by zero"; return false; }
            terms.back() /= x;
        } else {
            terms.push_back(x);
            signs += ops[k];
        }
    }
    out = terms[0];
    // `terms` always has one entry more than `signs`, so k + 1 stays in range.
    for (size_t k = 0; k < signs.size(); ++k) out += signs[k] == '+' ? terms[k + 1] : -terms[k + 1];
    // One test at the end is enough, because an overflow along the way leaves an infinity or NaN
    // in the result. `out` has already been written when this fails.
    if (!std::isfinite(out)) { why = "a result too large for a number"; return false; }
    return true;
}

bool WholeNumber(const Json& v, int64_t lo, int64_t& out, std::string& why) {
    if (!v.is_number()) { why = JsonText(v); return false; }
    const double d = v.get<double>();
    const double r = std::round(d);
    // The tolerance absorbs rounding from arithmetic: 2.9999999 is within 1e-6 of 3 and is
    // accepted as 3, while 2.5 is refused.
    if (std::fabs(d - r) > 1e-6 || r < static_cast<double>(lo)) { why = FormatNumber(d); return false; }
    // The limit is tested before the cast, because converting a double too large for int64_t is
    // undefined.
    if (r > static_cast<double>(kMaxScriptFrames)) {
        why = FormatNumber(d) + ", more than a day of game time at any frame rate (at most " + std::to_string(kMaxScriptFrames) + ")";
        return false;
    }
    out = static_cast<int64_t>(r);
    return true;
}

bool SecondsValue(const Json& v, double& out, std::string& why) {
    if (!v.is_number()) { why = JsonText(v); return false; }
    const double d = v.get<double>();
    // Written as a negation so that NaN is refused as well; `d < 0` would let it through.
    if (!(d >= 0)) { why = FormatNumber(d); return false; }
    if (d > kMaxScriptSeconds) { why = FormatNumber(d) + ", more than a day of game time (at most 86400 s)"; return false; }
    out = d;
    return true;
}

// Returns a nearby double that prints short, so that noise from float storage doesn't show up in
// text.
double StableNumber(double v) {
    if (!std::isfinite(v)) return v;
    if (v == 0) return 0.0;  // -0 prints as "-0.0"; the sign of a zero is noise here
    char buf[40];
    float f = static_cast<float>(v);
    // True when `v` is exactly a float value. 0.1f widened to double is 0.10000000149011612; with
    // p = 1 the text "0.1" reads back as the same float, so 0.1 is returned. Nine significant
    // digits are enough for any float.
    if (static_cast<double>(f) == v) {
        for (int p = 1; p <= 9; ++p) {
            std::snprintf(buf, sizeof buf, "%.*g", p, static_cast<double>(f));
            if (std::strtof(buf, nullptr) == f) return std::strtod(buf, nullptr);
        }
    }
    // For true doubles, 12 digits drop the rounding noise: 0.30000000000000004 becomes 0.3.
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return std::strtod(buf, nullptr);
}

// Writes on one line. The `replace` handler puts a substitute character for invalid UTF-8, where
// the default handler would throw.
std::string JsonText(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string FormatNumber(double v) {
    // Whole numbers print without a fraction, so 3 gives `3`, where dumping a double as JSON gives
    // `3.0`. The 1e15 limit keeps the text well within the buffer. Infinity and NaN fail this test
    // and come out of the JSON dump as `null`.
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    return Json(StableNumber(v)).dump();
}

}  // namespace orb::script
