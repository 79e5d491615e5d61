#include "platform/script/Recorder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/Background.h"
#include "platform/Product.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/SafeFile.h"
#include "platform/ScriptHooks.h"
#include "platform/Settings.h"

namespace orb::script {
namespace {

// The wrapped hooks tell the live recorder; one recording per process.
Recorder* g_live = nullptr;
std::function<bool(GameObject*, const std::string&, std::string&)> g_innerType;
std::function<void(bool)> g_innerAds;

// Marks a hook as ours, so it is wrapped once however often WrapHooks runs.
struct TypeTap {
    bool operator()(GameObject* g, const std::string& text, std::string& err) const;
};
struct AdsTap {
    void operator()(bool fail) const;
};

}  // namespace

Recorder::~Recorder() {
    std::string ignored;
    if (recording()) Finish(ignored);
}

std::string Recorder::FloatText(float v) {
    char buf[64];
    // The parser reads a double and narrows it, so the check narrows the same way. Plain decimals
    // read best for pixels; exponents only for the very large or small.
    const bool plain = std::fabs(v) < 1e9f && (v == 0 || std::fabs(v) >= 1e-4f);
    for (int p = plain ? 0 : 1; p <= 9; ++p) {
        std::snprintf(buf, sizeof buf, plain ? "%.*f" : "%.*g", p, static_cast<double>(v));
        if (static_cast<float>(std::strtod(buf, nullptr)) == v) return buf;
    }
    std::snprintf(buf, sizeof buf, "%.17g", static_cast<double>(v));
    return buf;
}

std::string Recorder::Quoted(const std::string& s) {
    std::string q = "\"";
    for (char c : s) {
        switch (c) {
            case '"': q += "\\\""; break;
            case '\\': q += "\\\\"; break;
            case '\n': q += "\\n"; break;
            case '\t': q += "\\t"; break;
            case '\b': q += "\\b"; break;
            default: q += c; break;
        }
    }
    return q + "\"";
}

bool Recorder::Start(const std::string& file, const Options& o, std::string& err) {
    if (g_live && g_live != this) { err = "another recording is running"; return false; }
    out_.open(file, std::ios::binary | std::ios::trunc);
    if (!out_) { err = file + ": cannot write the recording"; return false; }
    file_ = file;
    failed_ = false;
    pending_.clear();
    idle_ = 0;
    spells_ = Background::spells();
    pos_ = {};
    held_ = false;

    std::string replayArgs = "--fps " + std::to_string(o.fps);
    if (o.scene.size()) replayArgs += " --scene " + o.scene;
    if (o.screenW != 1080 || o.screenH != 2340)
        replayArgs += " --screen " + std::to_string(o.screenW) + "x" + std::to_string(o.screenH);
    const std::string& cmd = Product::command;
    Line("# A session recorded by " + cmd + " --record, frames of 1/" + std::to_string(o.fps) + " s. Replay it with");
    Line("#   " + cmd + " --headless --script FILE " + replayArgs + " --data-dir EMPTY-FOLDER");
    Line("#   " + cmd + " --replay FILE " + replayArgs);
    Line("seed " + std::to_string(o.seed));
    for (const Settings::Entry& e : Settings::All()) {
        std::string key = Quoted(e.key);
        if (e.type == "int") Line("setting " + key + " int " + std::to_string(e.i));
        else if (e.type == "string") Line("setting " + key + " string " + Quoted(e.s));
        else if (std::isfinite(e.f)) Line("setting " + key + " float " + FloatText(e.f));
        else Line("# setting " + key + " holds a float that scripts cannot write; it starts unset");
    }
    out_.flush();

    g_live = this;
    WrapHooks();
    Engine::Get().AddSystem(this, Phase::Record);
    return true;
}

void Recorder::WrapHooks() {
    if (ScriptHooks::typeText && !ScriptHooks::typeText.target<TypeTap>()) {
        g_innerType = ScriptHooks::typeText;
        ScriptHooks::typeText = TypeTap{};
    }
    if (ScriptHooks::adsFail && !ScriptHooks::adsFail.target<AdsTap>()) {
        g_innerAds = ScriptHooks::adsFail;
        ScriptHooks::adsFail = AdsTap{};
    }
}

void Recorder::Typed(const std::string& path, const std::string& text) {
    // Keys for the same field within one frame make one line: the field takes them one by one anyway.
    const std::string head = "type path:" + Quoted(path) + " ";
    if (!pending_.empty() && pending_.back().rfind(head, 0) == 0) {
        std::string& last = pending_.back();
        last.pop_back();  // the closing quote
        last += Quoted(text).substr(1);
        return;
    }
    pending_.push_back(head + Quoted(text));
}

void Recorder::Reseeded(uint64_t seed) {
    if (recording()) pending_.push_back("seed " + std::to_string(seed));
}

void Recorder::TypedByScript(const std::string& path, const std::string& text) {
    if (recording()) Typed(path, text);
}

void Recorder::AdsMode(bool fail) {
    if (recording()) pending_.push_back(fail ? "ads fail" : "ads ok");
}

// Presses and releases that take the input system from the replay's last state to this frame's: the
// same position, held state and this-frame flags, which is all any reader of the pointer sees.
void Recorder::PointerLines(std::vector<std::string>& out) {
    const Vec2 p = Input::mousePosition();
    const bool down = Input::GetMouseButtonDown(0), up = Input::GetMouseButtonUp(0), held = Input::GetMouseButton(0);
    const std::string at = FloatText(p.x) + " " + FloatText(p.y);
    bool h = held_, gotUp = false;
    size_t before = out.size();
    auto press = [&] { out.push_back("press " + at); h = true; };
    auto release = [&] {
        out.push_back("release " + at);
        if (h) gotUp = true;
        h = false;
    };
    if (up && h) release();
    if (down) press();
    if (up && !gotUp) release();
    if (h != held) held ? press() : release();
    if (out.size() == before && (p.x != pos_.x || p.y != pos_.y)) out.push_back("move " + at);
    pos_ = p;
    held_ = held;
}

void Recorder::BackgroundLines(std::vector<std::string>& out) {
    for (; spells_ < Background::spells(); ++spells_) out.push_back("background");
}

void Recorder::BeginFrame() {
    if (!recording()) return;
    WrapHooks();  // a module that filled its hook after Start
    // The spells came before anything queued for this frame was taken in.
    std::vector<std::string> lines;
    BackgroundLines(lines);
    for (std::string& l : pending_) lines.push_back(std::move(l));
    pending_.clear();
    PointerLines(lines);
    // The keyboard as the input system has it for this frame, in order: the replay queues the same.
    for (const Input::KeyEvent& k : Input::KeysThisFrame())
        lines.push_back(k.text.empty() ? "key " + std::string(k.press.shift ? "Shift+" : "") + std::string(KeyNames::Name(k.press.key))
                                       : "key " + Quoted(k.text));
    if (!lines.empty()) {
        if (idle_ > 0) Line("frames " + std::to_string(idle_));
        for (const std::string& l : lines) Line(l);
        out_.flush();
        idle_ = 0;
    }
    ++idle_;
}

void Recorder::Line(const std::string& s) {
    out_ << s << '\n';
    if (!out_) failed_ = true;
}

bool Recorder::Finish(std::string& err) {
    if (!recording()) return !failed_;
    // What came after the last frame goes after it.
    if (idle_ > 0) Line("frames " + std::to_string(idle_));
    idle_ = 0;
    std::vector<std::string> last;
    BackgroundLines(last);
    for (const std::string& l : last) Line(l);
    for (const std::string& l : pending_) Line(l);
    pending_.clear();
    out_.close();
    if (out_.fail()) failed_ = true;
    Engine::Get().RemoveSystem(this);
    if (g_live == this) {
        if (ScriptHooks::typeText.target<TypeTap>()) ScriptHooks::typeText = g_innerType;
        if (ScriptHooks::adsFail.target<AdsTap>()) ScriptHooks::adsFail = g_innerAds;
        g_innerType = nullptr;
        g_innerAds = nullptr;
        g_live = nullptr;
    }
    if (failed_) { err = file_ + ": the recording could not be written in full"; return false; }
    return true;
}

namespace {

bool TypeTap::operator()(GameObject* g, const std::string& text, std::string& err) const {
    if (!g_innerType || !g_innerType(g, text, err)) return false;
    if (g_live && g) g_live->TypedByScript(g->Path(), text);
    return true;
}

void AdsTap::operator()(bool fail) const {
    if (g_innerAds) g_innerAds(fail);
    if (g_live) g_live->AdsMode(fail);
}

}  // namespace

bool LoadScript(const std::string& file, Script& out, std::string& err) {
    std::string text, why;
    if (!SafeFile::Read(file, text, SafeFile::kInputCap, &why, true)) {
        err = file + ": cannot read script (" + why + ")";
        return false;
    }
    out = Parse(text);
    if (out.errors.empty()) return true;
    err.clear();
    for (const auto& e : out.errors) err += (err.empty() ? "" : "\n") + file + ": " + e.Format();
    return false;
}

}  // namespace orb::script
