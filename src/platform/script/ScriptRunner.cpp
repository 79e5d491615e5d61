/*
 * Carries out a parsed script one command after another against the running engine and turns the
 * outcome into a process exit code. ApplyPreamble must come before Run: it applies the settings,
 * returns the starting seed and notes where the preamble ends, so that Run leaves those seeds
 * alone. Run sends each command to a helper; Eval and its wrappers work out values as the line is
 * reached, and frames all go through Frame. Fail reports an expectation that did not hold, Error a
 * line that could not be carried out, and the first of either ends the run. The mark is held
 * twice, as an index in EventLog and as times in mark_, and both move together.
 */
#include "platform/script/ScriptRunner.h"

#include <fstream>
#include <ostream>

#include "platform/Background.h"
#include "platform/Engine.h"
#include "platform/EventLog.h"
#include "platform/GameObject.h"
#include "platform/Random.h"
#include "platform/ScriptHooks.h"
#include "platform/Settings.h"
#include "platform/script/RefEval.h"
#include "platform/script/Snapshot.h"

namespace orb::script {
namespace {

// Game time may stand still (a full-screen advert pauses it); a wait gives up after this many
// seconds of frames rather than spin for ever.
constexpr double kStallSeconds = 3600;
// Same rounding allowance as the sequence scheduler's waits.
constexpr double kTimeEpsilon = 1e-6;

// An event matches when its kind is equal and each listed field is present and equal. Fields the
// script did not list are ignored: kind "score" with n=3 matches {"kind":"score","n":3,"x":1}.
// With no fields, the kind alone decides.
template <class M>
bool Matches(const Json& e, const M& m) {
    if (!e.contains("kind") || e["kind"] != m.kind) return false;
    for (const auto& [k, v] : m.fields)
        if (!e.contains(k) || !JsonEquals(e[k], v)) return false;
    return true;
}

// Looser than Matches: it picks out the near misses, right kind but wrong fields, that a failure
// message lists.
bool IsKind(const Json& e, const std::string& kind) { return e.contains("kind") && e["kind"] == kind; }

// The events of a kind since the mark, as a failure shows them: the first five and how many in all.
std::string Listing(const std::vector<const Json*>& events) {
    std::string got;
    for (size_t k = 0; k < events.size() && k < 5; ++k) got += (k ? ", " : "") + JsonText(*events[k]);
    // With seven events the text is five of them, then ", ... (7 in all)".
    if (events.size() > 5) got += ", ... (" + std::to_string(events.size()) + " in all)";
    return got;
}

// Counts every event since the mark and calls them all "other kinds", which is true just because
// callers come here after finding none of this kind.
std::string NoneOfKind(const std::string& kind) {
    return "no \"" + kind + "\" event since the mark (" + std::to_string(EventLog::All().size() - EventLog::MarkIndex()) +
           " events of other kinds)";
}

std::string Plural(int64_t n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); }

}  // namespace

// frameSeconds is the step given to each engine frame, and also the rate by which FrameCount
// converts a number of frames into game time.
ScriptRunner::ScriptRunner(const Script& script, double frameSeconds, std::ostream& err)
    : script_(script), frameSeconds_(frameSeconds), err_(err) {}

// Reads commands up to the first one that runs frames. The caller gets the last seed found there,
// or the fallback when there is none, and has to put it to use itself: nothing is seeded here.
uint64_t ScriptRunner::ApplyPreamble(uint64_t fallback) {
    uint64_t seed = fallback;
    preambleEnd_ = 0;
    for (const Command& c : script_.commands) {
        if (c.AdvancesTime()) break;
        // Counts commands of every kind, not just seeds, so the result can be compared with Run's
        // index. For seed, setting, frames it ends at 2, and indexes 0 and 1 are the preamble.
        ++preambleEnd_;
        if (c.kind == Command::Kind::Seed) seed = c.seed;
        if (c.kind != Command::Kind::Setting) continue;
        // The value must already have the type that settingType names; any type other than "int"
        // and "float" is taken as a string.
        if (c.settingType == "int") Settings::SetInt(c.key, c.value.get<int>());
        else if (c.settingType == "float") Settings::SetFloat(c.key, c.value.get<float>());
        else Settings::SetString(c.key, c.value.get<std::string>());
    }
    return seed;
}

// Returns the exit code as well as writing the message, so a caller can report and leave in one
// statement.
int ScriptRunner::Fail(const Command& c, const std::string& got) {
    err_ << "expect failed: line " << c.line << ": " << c.source << ": got " << got << "\n";
    return kExpectFailed;
}

// Picks the exit code once the run is over or a quit was requested; next is the command that was
// not reached, or null after the last one. A signal gives 128 plus its number, the shell's
// convention, so SIGTERM (15) gives 143.
int ScriptRunner::Stopped(const Command* next) {
    const int signal = Application::quitSignal();
    if (!signal) return kPassed;  // the game quit, as a player may
    err_ << "stopped by signal " << signal;
    if (next) err_ << " before line " << next->line;
    err_ << "\n";
    return 128 + signal;
}

// For lines that cannot be evaluated or carried out. Its exit code differs from Fail's, so a
// broken script can be told from a game that misbehaved.
int ScriptRunner::Error(const Command& c, const std::string& msg) {
    err_ << ScriptError{c.line, c.source + ": " + msg}.Format() << "\n";
    return kScriptError;
}

// The callback runs after the engine has finished the frame, so it sees that frame's results. It
// may be left unset.
void ScriptRunner::Frame() {
    Engine::Get().Frame(frameSeconds_);
    if (onFrame) onFrame();
}

// Turns any of the four point kinds into a screen position. On false, err says why and out must
// not be used.
bool ScriptRunner::ResolvePoint(const Command& c, Vec2& out, std::string& err) {
    const Point& p = c.point;
    // Starts from the coordinates known at parse time; the loop below overwrites them when the
    // point was written with variables. Object and button points ignore this array.
    float xyz[3] = {p.kind == Point::Kind::World ? p.world.x : p.screen.x, p.kind == Point::Kind::World ? p.world.y : p.screen.y,
                    p.world.z};
    for (size_t k = 0; k < p.at.size() && k < 3; ++k) {
        Value v;
        if (!Eval(p.at[k], v, err)) return false;
        // A coordinate must be a real number here: a lone unset value is refused, though inside a
        // sum Eval would count it as 0.
        if (v.state != Value::State::Json || !v.json.is_number()) { err = p.at[k].text + " is " + v.Describe() + ", not a number"; return false; }
        xyz[k] = static_cast<float>(v.json.get<double>());
    }
    switch (p.kind) {
        case Point::Kind::Screen: out = {xyz[0], xyz[1]}; return true;
        case Point::Kind::World: {
            // Hooks may be unset, so each is tested before the call and the message names what has
            // to be running.
            if (!ScriptHooks::worldToScreen) { err = "world points need a main camera, and none is running"; return false; }
            auto s = ScriptHooks::worldToScreen({xyz[0], xyz[1], xyz[2]});
            if (!s) { err = "the world point has no screen position (no main camera, or behind it)"; return false; }
            out = *s;
            return true;
        }
        case Point::Kind::Object: {
            Value v;
            if (!Evaluate(p.ref, v, err)) return false;
            if (v.state != Value::State::Object) { err = "@" + p.ref.text + " is " + v.Describe() + ", not an object"; return false; }
            if (!ScriptHooks::objectPoint) { err = "object points need a camera or UI module, and none is running"; return false; }
            auto s = ScriptHooks::objectPoint(v.object);
            if (!s) { err = "object " + v.object->Path() + " has no point on screen"; return false; }
            out = *s;
            return true;
        }
        case Point::Kind::Button: {
            if (!ScriptHooks::buttonPoint) { err = "button points need the UI module, and it is not running"; return false; }
            auto s = ScriptHooks::buttonPoint(p.type, p.method, err);
            if (!s) {
                // The hook may have explained the failure itself; the general message is used just
                // when it left err empty.
                if (err.empty()) err = "no visible interactable button bound to " + p.type + "." + p.method;
                return false;
            }
            out = *s;
            return true;
        }
    }
    return false;
}

// Press, move and release queue no frame of their own, so the game gets to run with them at the
// next command that advances time. A tap runs two frames.
int ScriptRunner::Pointer(const Command& c) {
    Vec2 at;
    std::string err;
    if (!ResolvePoint(c, at, err)) return Error(c, err);
    if (!ScriptHooks::pointer) return Error(c, "pointer input needs the input module, and it is not running");
    using K = Command::Kind;
    switch (c.kind) {
        case K::Press: ScriptHooks::pointer(at, PointerAction::Press); break;
        case K::Move: ScriptHooks::pointer(at, PointerAction::Move); break;
        case K::Release: ScriptHooks::pointer(at, PointerAction::Release); break;
        default:
            // A frame after the release too, so the click has been handled when the next line runs.
            ScriptHooks::pointer(at, PointerAction::Press);
            // Keeps the press and the release in separate frames, so the game runs once with the
            // pointer down.
            Frame();
            ScriptHooks::pointer(at, PointerAction::Release);
            Frame();
            break;
    }
    return kPassed;
}

// Works out each operand first, then combines them. A single operand is handed back with its state
// intact, so an object, missing or unset value reaches the caller as such; two or more must be
// numbers and go through Arithmetic. On false, err holds the reason.
bool ScriptRunner::Eval(const Expr& e, Value& out, std::string& err) {
    using K = Expr::Operand::Kind;
    auto variable = [&](const std::string& name, Value& v) {
        // Looked up ahead of vars_, so a variable stored under this name would not be seen.
        if (name == "DATA") {
            const std::string dir = Settings::DataDir();
            if (dir.empty()) { err = "$DATA: no data folder is open"; return false; }
            v = Value{};
            v.json = dir;
            return true;
        }
        auto it = vars_.find(name);
        if (it == vars_.end()) { err = "$" + name + " is not defined yet"; return false; }
        v = it->second;
        return true;
    };
    std::vector<Value> vals(e.operands.size());
    for (size_t k = 0; k < e.operands.size(); ++k) {
        const Expr::Operand& o = e.operands[k];
        Value& v = vals[k];
        // Sets the value alone and relies on a new Value starting in the Json state.
        if (o.kind == K::Literal) v.json = o.literal;
        else if (o.kind == K::Var) {
            if (!variable(o.var, v)) return false;
        } else if (o.kind == K::Ref) {
            if (!Evaluate(o.ref, v, err, mark_)) return false;
        } else {
            // Joins the pieces in order. `$DATA/shot.png` is the variable DATA and the text
            // "/shot.png"; with the data folder /tmp/run it becomes "/tmp/run/shot.png".
            std::string text;
            for (const auto& [isVar, piece] : o.text) {
                if (!isVar) { text += piece; continue; }
                Value pv;
                Json lit;
                if (!variable(piece, pv)) return false;
                if (!AsLiteral(pv, lit)) { err = "$" + piece + " holds " + pv.Describe(); return false; }
                // Strings go in bare, since JsonText would put quotes inside the path or word;
                // numbers use the scripts' own format.
                text += lit.is_string() ? lit.get<std::string>() : lit.is_number() ? FormatNumber(lit.get<double>()) : JsonText(lit);
            }
            v.json = text;
        }
    }
    // An expression with no operands is not an error; it gives a default Value.
    if (vals.empty()) { out = Value{}; return true; }
    if (e.ops.empty()) { out = std::move(vals[0]); return true; }
    std::vector<double> nums;
    for (size_t k = 0; k < vals.size(); ++k) {
        const Value& v = vals[k];
        // One missing operand makes the whole result missing, so `Type.field + 1` does not turn
        // into a number when the reference leads nowhere. Operands are taken left to right, so an
        // earlier non-number is reported first.
        if (v.state == Value::State::Missing) { out = v; return true; }  // compares as nothing
        // Unset counts as zero in a sum: `$x + 2` gives 2.
        if (v.state == Value::State::Unset) { nums.push_back(0); continue; }
        if (v.state != Value::State::Json || !v.json.is_number()) {
            const Expr::Operand& o = e.operands[k];
            std::string what = o.kind == K::Var ? "$" + o.var : o.kind == K::Ref ? o.ref.text : e.text;
            err = what + " is " + v.Describe() + ", not a number, in " + e.text;
            return false;
        }
        // All arithmetic is in double, so whole numbers beyond 2^53 may lose their last digits.
        nums.push_back(v.json.get<double>());
    }
    double result = 0;
    std::string why;
    if (!Arithmetic(nums, e.ops, result, why)) { err = why + " in " + e.text; return false; }
    out = Value{};
    out.json = result;
    return true;
}

// Gives the value as plain text, with the same string and number rules as the pieces in Eval, for
// file names and typed text.
bool ScriptRunner::TextOf(const Expr& e, std::string& out, std::string& err) {
    Value v;
    Json lit;
    if (!Eval(e, v, err)) return false;
    if (!AsLiteral(v, lit)) { err = e.text + " is " + v.Describe(); return false; }
    out = lit.is_string() ? lit.get<std::string>() : lit.is_number() ? FormatNumber(lit.get<double>()) : JsonText(lit);
    return true;
}

// Evaluates an expression as a duration; SecondsValue applies the range, and its reason is
// combined with the expression as written.
bool ScriptRunner::Seconds(const Expr& e, double& out, std::string& err) {
    Value v;
    Json lit;
    std::string why;
    if (!Eval(e, v, err)) return false;
    if (!AsLiteral(v, lit)) { err = e.text + " is " + v.Describe() + ", not seconds"; return false; }
    if (!SecondsValue(lit, out, why)) { err = "expected seconds from 0, got " + why + " from " + e.text; return false; }
    return true;
}

// Applies two limits: WholeNumber checks the range from lo up to kMaxScriptFrames, then the count
// must fit a day at this run's rate. At 60 fps a day is 86400 * 60 = 5,184,000 frames, far below
// the first limit.
bool ScriptRunner::FrameCount(const Expr& e, int64_t lo, int64_t& out, std::string& err) {
    Value v;
    Json lit;
    std::string why;
    if (!Eval(e, v, err)) return false;
    if (!AsLiteral(v, lit)) { err = e.text + " is " + v.Describe() + ", not a number of frames"; return false; }
    if (!WholeNumber(lit, lo, out, why)) {
        err = "expected a whole number of frames from " + std::to_string(lo) + ", got " + why + " from " + e.text;
        return false;
    }
    // The small allowance lets exactly a day through despite rounding in the product; one frame
    // more at 60 fps is about 86400.017 s and is refused.
    if (static_cast<double>(out) * frameSeconds_ > kMaxScriptSeconds + 1e-9) {
        err = Plural(out, "frame") + " at " + FormatNumber(1 / frameSeconds_) + " fps is more than a day of game time (at most " +
              std::to_string(static_cast<int64_t>(kMaxScriptSeconds / frameSeconds_ + 1e-6)) + ")";
        return false;
    }
    return true;
}

// Checks constant counts before the first command, so a script that asks for too much stops at
// once and not after minutes of frames. Counts that hold variables or references have no value yet
// and are checked when their line runs.
int ScriptRunner::CheckBounds() {
    using K = Command::Kind;
    for (const Command& c : script_.commands) {
        // An absent `within` is an empty expression, which is not Constant, so the next line skips
        // it.
        const Expr* count = c.kind == K::Frames ? &c.expr : (c.kind == K::WaitUntil || c.kind == K::WaitEvent) ? &c.within : nullptr;
        if (!count || !count->Constant()) continue;
        int64_t n = 0;
        std::string err;
        // Zero is accepted at this stage even for `within`; WaitFor applies its lower bound of 1.
        if (!FrameCount(*count, 0, n, err)) return Error(c, err);
    }
    return kPassed;
}

// Evaluates the field values once, before any event is looked at. A wait-event therefore compares
// with the values as they were when its line began, even if they change while it waits.
bool ScriptRunner::Resolve(const EventMatch& m, Match& out, std::string& err) {
    out.kind = m.kind;
    out.fields.clear();
    for (const auto& [key, e] : m.fields) {
        Value v;
        Json lit;
        if (!Eval(e, v, err)) return false;
        if (!AsLiteral(v, lit)) { err = key + "=" + e.text + ": " + e.text + " is " + v.Describe(); return false; }
        out.fields.emplace_back(key, std::move(lit));
    }
    return true;
}

// The return value says whether the condition could be evaluated; the answer itself is in holds.
// got is filled in either way, because WaitFor needs the latest value for its time-out message.
bool ScriptRunner::Holds(const Condition& cond, bool& holds, std::string& got, std::string& err) {
    Value v;
    if (!Evaluate(cond.ref, v, err, mark_)) return false;
    got = v.Describe();
    if (cond.rhs.Constant()) {
        holds = Compare(v, cond.op, cond.literal);
        return true;
    }
    // Evaluated anew at each call, so in a wait-until both sides follow the game from frame to
    // frame.
    Value r;
    if (!Eval(cond.rhs, r, err)) return false;
    holds = Compare(v, cond.op, r);
    got += " (right side " + r.Describe() + ")";
    return true;
}

// Runs frames until check sets done. The check comes before the first frame, so a condition that
// already holds costs none. A false return from check is a script error and ends the wait at once.
int ScriptRunner::WaitFor(const Command& c, const std::function<bool(bool& done, std::string& got, std::string& err)>& check) {
    // Already right for a constant or omitted time-out; just an expression has to be evaluated
    // below.
    double timeout = c.seconds;
    int64_t within = 0;
    std::string err;
    if (!c.timeout.Empty() && !c.timeout.Constant() && !Seconds(c.timeout, timeout, err)) return Error(c, err);
    // The lower bound is 1 because 0 stands for "no limit" in the loop.
    if (!c.within.Empty() && !FrameCount(c.within, 1, within, err)) return Error(c, err);
    // The time-out counts frames run, not game time, so a paused game still times out.
    const double start = Time::realTime;
    // ran is the number of frames finished before the current check, so it is 0 on the first pass.
    for (int64_t ran = 0;; ++ran) {
        bool done = false;
        std::string got;
        if (!check(done, got, err)) return Error(c, err);
        // A quit is passed on as kPassed; Run then reaches Stopped, which decides the real exit
        // code.
        if (done || Application::quitRequested()) return kPassed;
        // Exclusive: `within 2 frames` is checked now and after one frame.
        if (within > 0 && ran + 1 >= within) return Fail(c, got + " after " + Plural(ran, "frame") + ", within " + Plural(within, "frame"));
        // Summed frame times can land just short of the limit, and without the allowance the wait
        // would run one frame too many.
        if (Time::realTime - start >= timeout - kTimeEpsilon) return Fail(c, got + " after " + FormatNumber(timeout) + " s");
        Frame();
    }
}

// Serves both expect-event and expect-no-event with one scan from the mark. It keeps the first
// match, and all events of the kind to show if there is none.
int ScriptRunner::ExpectEvent(const Command& c) {
    Match m;
    std::string err;
    if (!Resolve(c.event, m, err)) return Error(c, err);
    const auto& all = EventLog::All();
    std::vector<const Json*> sameKind;
    const Json* hit = nullptr;
    for (size_t k = EventLog::MarkIndex(); k < all.size(); ++k) {
        if (IsKind(all[k], m.kind)) sameKind.push_back(&all[k]);
        if (!hit && Matches(all[k], m)) hit = &all[k];
    }
    // Here a match is the failure, and the offending event is what gets shown.
    if (c.kind == Command::Kind::ExpectNoEvent) return hit ? Fail(c, JsonText(*hit)) : kPassed;
    if (hit) return kPassed;
    return Fail(c, sameKind.empty() ? NoneOfKind(m.kind) : Listing(sameKind));
}

// Counts the matches since the mark and compares that count with the right side. If 3 were
// expected and 2 found, the message starts with "2: " and lists both events.
int ScriptRunner::ExpectEvents(const Command& c) {
    Match m;
    Value n;
    std::string err;
    if (!Resolve(c.event, m, err) || !Eval(c.expr, n, err)) return Error(c, err);
    const auto& all = EventLog::All();
    std::vector<const Json*> hits;
    for (size_t k = EventLog::MarkIndex(); k < all.size(); ++k)
        if (Matches(all[k], m)) hits.push_back(&all[k]);
    Value count;
    count.json = hits.size();
    if (Compare(count, c.op, n)) return kPassed;
    std::string got = std::to_string(hits.size());
    if (!c.expr.Constant()) got += " (right side " + n.Describe() + ")";
    if (!hits.empty()) got += ": " + Listing(hits);
    return Fail(c, got);
}

// Compares the first match of each pattern since the mark; later matches are not considered. For
// events A, B it passes; for B, A the loop stops at B, since nothing has matched the first pattern
// yet.
int ScriptRunner::ExpectOrder(const Command& c) {
    Match first, second;
    std::string err;
    if (!Resolve(c.event, first, err) || !Resolve(c.second, second, err)) return Error(c, err);
    const auto& all = EventLog::All();
    const Json* a = nullptr;
    const Json* b = nullptr;
    for (size_t k = EventLog::MarkIndex(); k < all.size(); ++k) {
        if (!a && Matches(all[k], first)) a = &all[k];
        if (!b && Matches(all[k], second)) b = &all[k];
        // Tested after both matches are updated, so an event that fits both patterns does not
        // count as the second coming first; the pointer comparison below deals with it.
        if (b && !a) return Fail(c, "the second came first: " + JsonText(*b));
    }
    if (!a) return Fail(c, "no first event since the mark");
    if (!b) return Fail(c, "no second event after " + JsonText(*a));
    // The same event may match both; then it is not "before".
    if (a == b) return Fail(c, "one event matches both: " + JsonText(*a));
    return kPassed;
}

// Serves expect-missing and expect-hidden. Something absent satisfies both; something present
// fails expect-missing, while expect-hidden accepts an object that is inactive in the hierarchy.
int ScriptRunner::ExpectAbsent(const Command& c) {
    Value v;
    std::string err;
    if (!Evaluate(c.ref, v, err, mark_)) return Error(c, err);
    // A reference that leads nowhere, an unset one and a JSON null all count as absent.
    const bool absent = v.state == Value::State::Missing || v.state == Value::State::Unset ||
                        (v.state == Value::State::Json && v.json.is_null());
    if (absent) return kPassed;
    if (c.kind == Command::Kind::ExpectMissing) return Fail(c, v.Describe());
    // A present value that is not an object cannot be hidden or shown, so this is a mistake in the
    // script and not a failed expectation.
    if (v.state != Value::State::Object) return Error(c, "expect-hidden needs an object; " + c.ref.text + " is " + v.Describe());
    return v.object->activeInHierarchy() ? Fail(c, v.Describe() + ", active") : kPassed;
}

// Returns kPassed, or the code of the first command that did not pass; the commands after it are
// not run.
int ScriptRunner::Run() {
    using K = Command::Kind;
    if (int rc = CheckBounds(); rc != kPassed) return rc;
    for (size_t idx = 0; idx < script_.commands.size(); ++idx) {
        const Command& c = script_.commands[idx];
        // Commands that run frames merely stop early on a quit, so this is where the rest of the
        // script is abandoned.
        if (Application::quitRequested()) return Stopped(&c);
        int rc = kPassed;
        std::string err;
        switch (c.kind) {
            case K::Seed:
                // Preamble seeds were already handed to the caller by ApplyPreamble; reseeding
                // with them here would restart the random sequence after start-up.
                if (idx >= preambleEnd_) {
                    Random::Seed(c.seed);
                    if (onReseed) onReseed(c.seed);
                }
                break;
            case K::Setting: break;  // applied before the scene was built
            case K::Frames: {
                int64_t n = c.frames;
                if (!c.expr.Constant() && !FrameCount(c.expr, 0, n, err)) return Error(c, err);
                for (int64_t k = 0; k < n && !Application::quitRequested(); ++k) Frame();
                break;
            }
            case K::Wait: {
                double seconds = c.seconds;
                if (!c.expr.Constant() && !Seconds(c.expr, seconds, err)) return Error(c, err);
                // Two clocks: the wait is measured in game time, while realTime keeps advancing in
                // a paused game and so reveals a stall.
                const double t0 = Time::time, r0 = Time::realTime;
                while (Time::time - t0 < seconds - kTimeEpsilon && !Application::quitRequested()) {
                    // The allowance comes on top of the wait itself: a 10 s wait gives up after
                    // more than 3610 s of frames.
                    if (Time::realTime - r0 > seconds + kStallSeconds)
                        return Error(c, "game time stood still for " + FormatNumber(kStallSeconds) + " s of frames (paused?)");
                    Frame();
                }
                break;
            }
            case K::WaitUntil:
                rc = WaitFor(c, [&](bool& done, std::string& got, std::string& e) { return Holds(c.cond, done, got, e); });
                break;
            case K::WaitEvent: {
                Match m;
                if (!Resolve(c.event, m, err)) return Error(c, err);
                // Scans from the mark and not from the start of the wait, so an event logged
                // earlier but after the mark ends the wait with no frame run. It returns true each
                // time because Resolve has already dealt with what could fail.
                rc = WaitFor(c, [&](bool& done, std::string& got, std::string&) {
                    const auto& all = EventLog::All();
                    std::vector<const Json*> sameKind;
                    for (size_t k = EventLog::MarkIndex(); k < all.size() && !done; ++k) {
                        if (IsKind(all[k], m.kind)) sameKind.push_back(&all[k]);
                        done = Matches(all[k], m);
                    }
                    got = sameKind.empty() ? NoneOfKind(m.kind) : Listing(sameKind);
                    return true;
                });
                break;
            }
            case K::Press:
            case K::Move:
            case K::Release:
            case K::Tap: rc = Pointer(c); break;
            case K::Type: {
                Value v;
                std::string text = c.text;
                // The target is checked before the text is worked out, so a wrong reference is the
                // error reported first.
                if (!Evaluate(c.ref, v, err, mark_)) return Error(c, err);
                if (v.state != Value::State::Object) return Error(c, c.ref.text + " is " + v.Describe() + ", not an object");
                if (!c.expr.Constant() && !TextOf(c.expr, text, err)) return Error(c, err);
                if (!ScriptHooks::typeText) return Error(c, "typing needs the UI module, and it is not running");
                if (!ScriptHooks::typeText(v.object, text, err)) return Error(c, err.empty() ? "cannot type into " + v.object->Path() : err);
                break;
            }
            case K::Expect: {
                bool holds = false;
                std::string got;
                if (!Holds(c.cond, holds, got, err)) return Error(c, err);
                if (!holds) return Fail(c, got);
                break;
            }
            case K::Let: {
                Value v;
                if (!Eval(c.expr, v, err)) return Error(c, err);
                // Missing is refused here, on the line that caused it, and not later where the
                // variable is used. An unset value may be kept.
                if (v.state == Value::State::Missing) return Error(c, "nothing to keep: " + v.Describe());
                // Stores the literal form, not the object pointer: the object may be destroyed in
                // a later frame while the variable lives on.
                if (v.state == Value::State::Object) {
                    Json path;
                    AsLiteral(v, path);
                    v = Value{};
                    v.json = std::move(path);
                }
                // A second `let` of the same name replaces the first value.
                vars_[c.key] = std::move(v);
                break;
            }
            case K::ExpectEvent:
            case K::ExpectNoEvent: rc = ExpectEvent(c); break;
            case K::ExpectEvents: rc = ExpectEvents(c); break;
            case K::ExpectOrder: rc = ExpectOrder(c); break;
            case K::ExpectMissing:
            case K::ExpectHidden: rc = ExpectAbsent(c); break;
            case K::Background:
                // A spell away between two frames, as a window minimised and restored: no frame runs.
                Background::Enter();
                Background::Leave();
                break;
            case K::Mark:
                // Event checks start from the log's mark, while `since` and `frames-since` use
                // mark_; setting one without the other would make them disagree.
                EventLog::SetMark();
                mark_ = {Time::time, Time::frameCount};
                break;
            case K::Dump: {
                std::string file = c.text;
                if (!c.expr.Constant() && !TextOf(c.expr, file, err)) return Error(c, err);
                // Binary mode keeps line ends the same on every platform, and an existing file is
                // replaced.
                std::ofstream out(file, std::ios::binary | std::ios::trunc);
                out << SnapshotText();
                // Closing flushes the buffer, so the test below catches a failed write such as a
                // full disk as well as a file that could not be opened.
                out.close();
                if (!out) return Error(c, "cannot write " + file);
                break;
            }
            case K::Screenshot: {
                std::string file = c.text;
                if (!c.expr.Constant() && !TextOf(c.expr, file, err)) return Error(c, err);
                if (!ScriptHooks::screenshot) return Error(c, "screenshots need the renderer; run with --render");
                if (!ScriptHooks::screenshot(file, err)) return Error(c, err.empty() ? "cannot write " + file : err);
                break;
            }
            case K::Key:
                if (!ScriptHooks::key) return Error(c, "key input needs the input module, and it is not running");
                ScriptHooks::key(c.keyPress, c.text);
                break;
            case K::Ads:
                if (!ScriptHooks::adsFail) return Error(c, "the adverts module is not running");
                ScriptHooks::adsFail(c.adsFail);
                break;
        }
        // Reached by commands whose helper reports through rc; the other cases return their errors
        // directly.
        if (rc != kPassed) return rc;
    }
    // Goes through Stopped even at the end, so a signal that arrived during the last command still
    // gives its own exit code.
    return Stopped(nullptr);
}

}  // namespace orb::script
