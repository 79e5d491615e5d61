#include "platform/script/Script.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace orb::script {
namespace {

struct Token {
    std::string raw;  // as written, quotes and escapes included
};

const std::vector<std::string>& CommandNames() {
    static const std::vector<std::string> names = {
        "seed", "setting", "frames", "wait", "wait-until", "press", "move", "release", "tap", "type",
        "expect", "expect-event", "expect-no-event", "mark", "dump", "screenshot", "ads", "key"};
    return names;
}

bool IsPointerCommand(const std::string& w) { return w == "press" || w == "move" || w == "release" || w == "tap"; }

bool IsIdentStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
bool IsIdent(const std::string& s) {
    if (s.empty() || !IsIdentStart(s[0])) return false;
    return std::all_of(s.begin(), s.end(), IsIdentChar);
}

std::string Trim(std::string_view s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
    return std::string(s.substr(a, b - a));
}

// Splits a line into words. `#` at the start of a word begins a comment, except for the
// `#Type.Method` point right after a pointer command.
bool Tokenize(const std::string& line, std::vector<Token>& out, std::string& err) {
    size_t i = 0, n = line.size();
    while (i < n) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
        if (c == '#' && !(out.size() == 1 && IsPointerCommand(out[0].raw))) break;
        Token t;
        while (i < n && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            if (line[i] == '"') {
                t.raw += line[i++];
                bool closed = false;
                while (i < n) {
                    char q = line[i++];
                    t.raw += q;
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
    if (raw.size() < 2 || raw.front() != '"' || raw.back() != '"') { err = "expected a double-quoted string"; return false; }
    for (size_t k = 1; k + 1 < raw.size(); ++k) {
        char c = raw[k];
        if (c == '"') { err = "stray quote in " + raw; return false; }
        if (c != '\\') { out += c; continue; }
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
    if (!raw.empty() && raw[0] == '"') return Unquote(raw, out, err);
    if (raw.find('"') != std::string::npos) { err = "stray quote in " + raw; return false; }
    out = raw;
    return true;
}

bool ParseDouble(const std::string& s, double& v) {
    if (s.empty() || s[0] == ' ') return false;
    // Only decimal forms: no hex, inf or nan.
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E')) return false;
    errno = 0;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end && *end == 0 && errno == 0 && std::isfinite(v);
}

bool ParseInt(const std::string& s, int64_t lo, int64_t hi, int64_t& v) {
    if (s.empty()) return false;
    size_t k = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (k == s.size()) return false;
    for (size_t j = k; j < s.size(); ++j)
        if (s[j] < '0' || s[j] > '9') return false;
    errno = 0;
    char* end = nullptr;
    long long x = std::strtoll(s.c_str(), &end, 10);
    if (errno || *end || x < lo || x > hi) return false;
    v = x;
    return true;
}

bool ParseU64(const std::string& s, uint64_t& v) {
    if (s.empty() || s.size() > 20) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    errno = 0;
    char* end = nullptr;
    unsigned long long x = std::strtoull(s.c_str(), &end, 10);
    if (errno || *end) return false;
    v = x;
    return true;
}

bool ParseOp(const std::string& s, Op& op) {
    static const std::pair<const char*, Op> ops[] = {{"==", Op::Eq}, {"!=", Op::Ne}, {"<", Op::Lt},
                                                     {"<=", Op::Le}, {">", Op::Gt}, {">=", Op::Ge}};
    for (const auto& [name, o] : ops)
        if (s == name) { op = o; return true; }
    return false;
}

// Steps after the head: `.name` and `[index]`, from position i of s.
bool ParseSteps(const std::string& s, size_t i, std::vector<RefStep>& steps, std::string& err) {
    while (i < s.size()) {
        if (s[i] == '.') {
            size_t j = ++i;
            while (j < s.size() && IsIdentChar(s[j])) ++j;
            std::string name = s.substr(i, j - i);
            if (!IsIdent(name)) { err = "expected a field name after \".\" in " + s; return false; }
            steps.push_back({name, -1});
            i = j;
        } else if (s[i] == '[') {
            size_t close = s.find(']', i);
            int64_t k = 0;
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

bool ParsePoint(const std::vector<Token>& args, Point& p, std::string& err) {
    const char* forms = "expected a point: X Y, world X Y Z, @REF or #Type.Method";
    double v[3];
    if (args.size() == 2 && ParseDouble(args[0].raw, v[0]) && ParseDouble(args[1].raw, v[1])) {
        p.kind = Point::Kind::Screen;
        p.screen = {static_cast<float>(v[0]), static_cast<float>(v[1])};
        return true;
    }
    if (!args.empty() && args[0].raw == "world") {
        if (args.size() == 4 && ParseDouble(args[1].raw, v[0]) && ParseDouble(args[2].raw, v[1]) &&
            ParseDouble(args[3].raw, v[2])) {
            p.kind = Point::Kind::World;
            p.world = {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
            return true;
        }
        err = "expected world X Y Z with three numbers";
        return false;
    }
    if (args.size() == 1 && args[0].raw.size() > 1 && args[0].raw[0] == '@') {
        p.kind = Point::Kind::Object;
        return ParseRef(args[0].raw.substr(1), p.ref, err);
    }
    if (args.size() == 1 && args[0].raw.size() > 1 && args[0].raw[0] == '#') {
        const std::string& s = args[0].raw;
        size_t dot = s.find('.');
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

bool ParseCondition(const std::vector<Token>& args, size_t from, Condition& c, std::string& err) {
    if (args.size() < from + 3) { err = "expected REF OP VALUE"; return false; }
    if (!ParseRef(args[from].raw, c.ref, err)) return false;
    if (!ParseOp(args[from + 1].raw, c.op)) {
        err = "unknown operator \"" + args[from + 1].raw + "\" (one of == != < <= > >=)";
        if (args[from + 1].raw == "=") err += "; did you mean \"==\"?";
        return false;
    }
    return ParseLiteral(args[from + 2].raw, c.literal, err);
}

// key=value: the value is a literal, or a bare word read as a string.
bool ParseEventField(const std::string& raw, std::pair<std::string, Json>& out, std::string& err) {
    size_t eq = raw.find('=');
    if (eq == std::string::npos || eq == 0) { err = "expected key=value, got \"" + raw + "\""; return false; }
    out.first = raw.substr(0, eq);
    std::string v = raw.substr(eq + 1);
    std::string ignored;
    if (ParseLiteral(v, out.second, ignored)) return true;
    std::string word;
    if (!Word(v, word, err)) return false;
    out.second = word;
    return true;
}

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

struct LineParser {
    Command& cmd;
    const std::vector<Token>& args;
    std::string err;

    bool Count(size_t lo, size_t hi, const char* usage) {
        if (args.size() >= lo && args.size() <= hi) return true;
        err = std::string("usage: ") + usage;
        return false;
    }

    bool Run(const std::string& name) {
        using K = Command::Kind;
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
            if (cmd.settingType == "int") {
                int64_t v = 0;
                if (!ParseInt(args[2].raw, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), v)) {
                    err = "expected an int value, got \"" + args[2].raw + "\"";
                    return false;
                }
                cmd.value = v;
            } else if (cmd.settingType == "float") {
                double v = 0;
                if (!ParseDouble(args[2].raw, v)) { err = "expected a float value, got \"" + args[2].raw + "\""; return false; }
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
            if (!Count(1, 1, "frames N")) return false;
            if (!ParseInt(args[0].raw, 0, std::numeric_limits<int64_t>::max(), cmd.frames)) {
                err = "expected a whole number of frames from 0, got \"" + args[0].raw + "\"";
                return false;
            }
        } else if (name == "wait") {
            cmd.kind = K::Wait;
            if (!Count(1, 1, "wait SECONDS")) return false;
            if (!ParseDouble(args[0].raw, cmd.seconds) || cmd.seconds < 0) {
                err = "expected seconds from 0, got \"" + args[0].raw + "\"";
                return false;
            }
        } else if (name == "wait-until") {
            cmd.kind = K::WaitUntil;
            cmd.seconds = 60;
            if (!Count(3, 5, "wait-until REF OP VALUE [timeout SECONDS]")) return false;
            if (!ParseCondition(args, 0, cmd.cond, err)) return false;
            if (args.size() > 3) {
                if (args.size() != 5 || args[3].raw != "timeout") { err = "expected timeout SECONDS after the condition"; return false; }
                if (!ParseDouble(args[4].raw, cmd.seconds) || cmd.seconds < 0) {
                    err = "expected timeout seconds from 0, got \"" + args[4].raw + "\"";
                    return false;
                }
            }
        } else if (IsPointerCommand(name)) {
            cmd.kind = name == "press" ? K::Press : name == "move" ? K::Move : name == "release" ? K::Release : K::Tap;
            if (!ParsePoint(args, cmd.point, err)) return false;
        } else if (name == "type") {
            cmd.kind = K::Type;
            if (!Count(2, 2, "type REF TEXT (quote text with spaces)")) return false;
            if (!ParseRef(args[0].raw, cmd.ref, err)) return false;
            if (!Word(args[1].raw, cmd.text, err)) return false;
        } else if (name == "expect") {
            cmd.kind = K::Expect;
            if (!Count(3, 3, "expect REF OP VALUE")) return false;
            if (!ParseCondition(args, 0, cmd.cond, err)) return false;
        } else if (name == "expect-event" || name == "expect-no-event") {
            cmd.kind = name == "expect-event" ? K::ExpectEvent : K::ExpectNoEvent;
            if (args.empty()) { err = "expected " + name + " KIND [key=value ...]"; return false; }
            if (!Word(args[0].raw, cmd.event.kind, err)) return false;
            for (size_t k = 1; k < args.size(); ++k) {
                std::pair<std::string, Json> f;
                if (!ParseEventField(args[k].raw, f, err)) return false;
                cmd.event.fields.push_back(std::move(f));
            }
        } else if (name == "mark") {
            cmd.kind = K::Mark;
            if (!Count(0, 0, "mark")) return false;
        } else if (name == "dump" || name == "screenshot") {
            cmd.kind = name == "dump" ? K::Dump : K::Screenshot;
            if (!Count(1, 1, name == "dump" ? "dump FILE" : "screenshot FILE")) return false;
            if (!Word(args[0].raw, cmd.text, err)) return false;
            if (cmd.text.empty()) { err = "empty file name"; return false; }
        } else if (name == "ads") {
            cmd.kind = K::Ads;
            if (!Count(1, 1, "ads fail|ok")) return false;
            if (args[0].raw != "fail" && args[0].raw != "ok") { err = "expected ads fail or ads ok, got \"" + args[0].raw + "\""; return false; }
            cmd.adsFail = args[0].raw == "fail";
        } else if (name == "key") {
            cmd.kind = K::Key;
            if (!Count(1, 1, "key NAME (Escape, Back, Tab, Shift+Tab, Enter, F11, ...) or key \"TEXT\"")) return false;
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
                std::string near = Nearest(args[0].raw, names);
                if (!near.empty()) err += "; did you mean \"" + near + "\"?";
                return false;
            }
            cmd.keyPress = *press;
        } else {
            err = "unknown command \"" + name + "\"";
            std::string near = Nearest(name, CommandNames());
            if (!near.empty()) err += "; did you mean \"" + near + "\"?";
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
    return "?";
}

bool Command::AdvancesTime() const {
    return kind == Kind::Frames || kind == Kind::Wait || kind == Kind::WaitUntil || kind == Kind::Tap;
}

std::string ScriptError::Format() const { return "script line " + std::to_string(line) + ": " + message; }

bool ParseLiteral(const std::string& raw, Json& out, std::string& err) {
    double v = 0;
    if (raw == "true" || raw == "false") out = raw == "true";
    else if (raw == "null") out = nullptr;
    else if (!raw.empty() && raw[0] == '"') {
        std::string s;
        if (!Unquote(raw, s, err)) return false;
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
    if (raw == "time") { r.kind = ValueRef::Kind::Time; return true; }
    if (raw == "frame") { r.kind = ValueRef::Kind::Frame; return true; }
    if (raw.rfind("setting:", 0) == 0) {
        r.kind = ValueRef::Kind::Setting;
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
            if (close >= raw.size()) { err = "unterminated string in " + raw; return false; }
            if (!Unquote(raw.substr(i, close - i + 1), r.head, err)) return false;
            i = close + 1;
        } else {
            size_t end = raw.find_first_of(".[", i);
            r.head = raw.substr(i, end == std::string::npos ? std::string::npos : end - i);
            i = end == std::string::npos ? raw.size() : end;
        }
        if (r.head.size() < 2 || r.head[0] != '/') { err = "expected path:/Root/Child, got \"" + raw + "\""; return false; }
        return ParseSteps(raw, i, r.steps, err);
    }
    r.kind = ValueRef::Kind::Type;
    size_t j = 0;
    while (j < raw.size() && IsIdentChar(raw[j])) ++j;
    r.head = raw.substr(0, j);
    if (!IsIdent(r.head)) {
        err = "expected a reference (Type.field, path:/Root/Child, setting:KEY, time or frame), got \"" + raw + "\"";
        return false;
    }
    return ParseSteps(raw, j, r.steps, err);
}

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

Script Parse(std::string_view text) {
    Script s;
    int lineNo = 0;
    int firstTimeLine = 0;
    size_t pos = 0;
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
        Command cmd;
        cmd.line = lineNo;
        cmd.source = Trim(line);
        std::vector<Token> args(tokens.begin() + 1, tokens.end());
        LineParser p{cmd, args, {}};
        if (!p.Run(tokens[0].raw)) {
            s.errors.push_back({lineNo, p.err});
            continue;
        }
        if (cmd.kind == Command::Kind::Setting && firstTimeLine) {
            s.errors.push_back({lineNo, "setting must come before the first command that runs frames (line " +
                                            std::to_string(firstTimeLine) + ")"});
            continue;
        }
        if (cmd.AdvancesTime() && !firstTimeLine) firstTimeLine = lineNo;
        s.commands.push_back(std::move(cmd));
    }
    return s;
}

double StableNumber(double v) {
    if (!std::isfinite(v)) return v;
    if (v == 0) return 0.0;  // -0 prints as "-0.0"; the sign of a zero is noise here
    char buf[40];
    float f = static_cast<float>(v);
    if (static_cast<double>(f) == v) {
        for (int p = 1; p <= 9; ++p) {
            std::snprintf(buf, sizeof buf, "%.*g", p, static_cast<double>(f));
            if (std::strtof(buf, nullptr) == f) return std::strtod(buf, nullptr);
        }
    }
    std::snprintf(buf, sizeof buf, "%.12g", v);
    return std::strtod(buf, nullptr);
}

std::string FormatNumber(double v) {
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", v);
        return buf;
    }
    return Json(StableNumber(v)).dump();
}

}  // namespace orb::script
