#include "platform/script/ScriptRunner.h"

#include <fstream>
#include <ostream>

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

std::string Compact(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

bool Matches(const Json& e, const EventMatch& m) {
    if (!e.contains("kind") || e["kind"] != m.kind) return false;
    for (const auto& [k, v] : m.fields)
        if (!e.contains(k) || !JsonEquals(e[k], v)) return false;
    return true;
}

}  // namespace

ScriptRunner::ScriptRunner(const Script& script, double frameSeconds, std::ostream& err)
    : script_(script), frameSeconds_(frameSeconds), err_(err) {}

uint64_t ScriptRunner::ApplyPreamble(uint64_t fallback) {
    uint64_t seed = fallback;
    preambleEnd_ = 0;
    for (const Command& c : script_.commands) {
        if (c.AdvancesTime()) break;
        ++preambleEnd_;
        if (c.kind == Command::Kind::Seed) seed = c.seed;
        if (c.kind != Command::Kind::Setting) continue;
        if (c.settingType == "int") Settings::SetInt(c.key, c.value.get<int>());
        else if (c.settingType == "float") Settings::SetFloat(c.key, c.value.get<float>());
        else Settings::SetString(c.key, c.value.get<std::string>());
    }
    return seed;
}

int ScriptRunner::Fail(const Command& c, const std::string& got) {
    err_ << "expect failed: line " << c.line << ": " << c.source << ": got " << got << "\n";
    return kExpectFailed;
}

int ScriptRunner::Error(const Command& c, const std::string& msg) {
    err_ << ScriptError{c.line, c.source + ": " + msg}.Format() << "\n";
    return kScriptError;
}

void ScriptRunner::Frame() {
    Engine::Get().Frame(frameSeconds_);
    if (onFrame) onFrame();
}

bool ScriptRunner::ResolvePoint(const Command& c, Vec2& out, std::string& err) {
    const Point& p = c.point;
    switch (p.kind) {
        case Point::Kind::Screen: out = p.screen; return true;
        case Point::Kind::World: {
            if (!ScriptHooks::worldToScreen) { err = "world points need a main camera, and none is running"; return false; }
            auto s = ScriptHooks::worldToScreen(p.world);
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
                if (err.empty()) err = "no visible interactable button bound to " + p.type + "." + p.method;
                return false;
            }
            out = *s;
            return true;
        }
    }
    return false;
}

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
            Frame();
            ScriptHooks::pointer(at, PointerAction::Release);
            Frame();
            break;
    }
    return kPassed;
}

int ScriptRunner::WaitUntil(const Command& c) {
    // The timeout counts frames run, not game time, so a paused game still times out.
    const double start = Time::realTime;
    for (;;) {
        Value v;
        std::string err;
        if (!Evaluate(c.cond.ref, v, err)) return Error(c, err);
        if (Compare(v, c.cond.op, c.cond.literal)) return kPassed;
        if (Time::realTime - start >= c.seconds - kTimeEpsilon)
            return Fail(c, v.Describe() + " after " + FormatNumber(c.seconds) + " s");
        Frame();
    }
}

int ScriptRunner::ExpectEvent(const Command& c) {
    const auto& all = EventLog::All();
    std::vector<const Json*> sameKind;
    const Json* hit = nullptr;
    for (size_t k = EventLog::MarkIndex(); k < all.size(); ++k) {
        if (all[k].contains("kind") && all[k]["kind"] == c.event.kind) sameKind.push_back(&all[k]);
        if (!hit && Matches(all[k], c.event)) hit = &all[k];
    }
    if (c.kind == Command::Kind::ExpectNoEvent) return hit ? Fail(c, Compact(*hit)) : kPassed;
    if (hit) return kPassed;
    if (sameKind.empty())
        return Fail(c, "no \"" + c.event.kind + "\" event since the mark (" + std::to_string(all.size() - EventLog::MarkIndex()) +
                           " events of other kinds)");
    std::string got;
    for (size_t k = 0; k < sameKind.size() && k < 5; ++k) got += (k ? ", " : "") + Compact(*sameKind[k]);
    if (sameKind.size() > 5) got += ", ... (" + std::to_string(sameKind.size()) + " in all)";
    return Fail(c, got);
}

int ScriptRunner::Run() {
    using K = Command::Kind;
    for (size_t idx = 0; idx < script_.commands.size(); ++idx) {
        const Command& c = script_.commands[idx];
        int rc = kPassed;
        switch (c.kind) {
            case K::Seed:
                if (idx >= preambleEnd_) {
                    Random::Seed(c.seed);
                    if (onReseed) onReseed(c.seed);
                }
                break;
            case K::Setting: break;  // applied before the scene was built
            case K::Frames:
                for (int64_t k = 0; k < c.frames; ++k) Frame();
                break;
            case K::Wait: {
                const double t0 = Time::time, r0 = Time::realTime;
                while (Time::time - t0 < c.seconds - kTimeEpsilon) {
                    if (Time::realTime - r0 > c.seconds + kStallSeconds)
                        return Error(c, "game time stood still for " + FormatNumber(kStallSeconds) + " s of frames (paused?)");
                    Frame();
                }
                break;
            }
            case K::WaitUntil: rc = WaitUntil(c); break;
            case K::Press:
            case K::Move:
            case K::Release:
            case K::Tap: rc = Pointer(c); break;
            case K::Type: {
                Value v;
                std::string err;
                if (!Evaluate(c.ref, v, err)) return Error(c, err);
                if (v.state != Value::State::Object) return Error(c, c.ref.text + " is " + v.Describe() + ", not an object");
                if (!ScriptHooks::typeText) return Error(c, "typing needs the UI module, and it is not running");
                if (!ScriptHooks::typeText(v.object, c.text, err)) return Error(c, err.empty() ? "cannot type into " + v.object->Path() : err);
                break;
            }
            case K::Expect: {
                Value v;
                std::string err;
                if (!Evaluate(c.cond.ref, v, err)) return Error(c, err);
                if (!Compare(v, c.cond.op, c.cond.literal)) return Fail(c, v.Describe());
                break;
            }
            case K::ExpectEvent:
            case K::ExpectNoEvent: rc = ExpectEvent(c); break;
            case K::Mark: EventLog::SetMark(); break;
            case K::Dump: {
                std::ofstream out(c.text, std::ios::binary | std::ios::trunc);
                out << SnapshotText();
                out.close();
                if (!out) return Error(c, "cannot write " + c.text);
                break;
            }
            case K::Screenshot: {
                if (!ScriptHooks::screenshot) return Error(c, "screenshots need the renderer; run with --render");
                std::string err;
                if (!ScriptHooks::screenshot(c.text, err)) return Error(c, err.empty() ? "cannot write " + c.text : err);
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
        if (rc != kPassed) return rc;
    }
    return kPassed;
}

}  // namespace orb::script
