// The self-play runner: sets up a fresh engine, then for each match taps its way from the main menu
// through the mode's set-up and the loading screen, lets the pointer players (and, against the
// computer, the game's own opponent) play, reads the result and taps Next or Replay, which reloads
// the scene. Every frame of a match goes past the invariant checker.
#include "selfplay/SelfPlay.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/GameManager.h"
#include "core/MagnetGameController.h"
#include "core/MatchSettings.h"
#include "game/Product.h"
#include "match/CountdownTimer.h"
#include "menus/AdsHandler.h"
#include "platform/Assets.h"
#include "platform/Boot.h"
#include "platform/Engine.h"
#include "platform/EventLog.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/Random.h"
#include "platform/Runtime.h"
#include "platform/Screen.h"
#include "platform/ScriptHooks.h"
#include "platform/Sequence.h"
#include "platform/Settings.h"
#include "platform/World.h"
#include "platform/audio/Audio.h"
#include "platform/services/Ads.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UI.h"
#include "results/LevelCompleteForTwoPlayer.h"
#include "results/LevelCompleteScript.h"
#include "selfplay/InvariantChecker.h"
#include "selfplay/PointerPlayer.h"
#include "selfplay/SeedStream.h"

namespace orb::selfplay {

const char* ModeName(Mode m) {
    switch (m) {
        case Mode::AI: return "ai";
        case Mode::Two: return "two";
        case Mode::Solo: return "solo";
    }
    return "?";
}

namespace {

constexpr double kFrame = 1.0 / 60;
// 6 frames of 1/60 s are 5 physics steps of 0.02 s: every match starts on this phase of the fixed
// step, so what came before it cannot change how it plays. Counted in frames that advanced game time
// (a paused frame feeds no physics step); summed seconds would drift off the phase in a long run.
constexpr int64_t kPhaseFrames = 6;
// Game seconds allowed for the way in, for the match beyond its own countdown, and for the reload.
constexpr double kMenuLimit = 30;
constexpr double kMatchSlack = 60;
constexpr double kReloadLimit = 10;
constexpr int kMagnetChoices[] = {6, 8, 10, 12};  // the settings screen's buttons, in order
constexpr int kTurnChoices[] = {10, 15, 20};
constexpr const char* kFirstName = "FIRST";
constexpr const char* kSecondName = "SECOND";

constexpr const char* kWayIn = "the way into the match works";

struct Stop {};  // unwinds the run at the first break

struct Setup {
    Mode mode;
    bool pro;
    int magnets;
    int turnSeconds;
    int level;
};

bool FullyShown(const Ref<GameObject>& g) { return g && g->activeInHierarchy() && g->transform()->localScale().x >= 0.99f; }

int IndexOf(const int* choices, int n, int v) {
    for (int k = 0; k < n; ++k)
        if (choices[k] == v) return k;
    return -1;
}

class Runner {
public:
    explicit Runner(const Options& o) : o_(o) {}
    Result Go();

private:
    void Frame();
    [[noreturn]] void Fail(const std::string& invariant, const std::string& detail);
    void RunUntil(const std::function<bool()>& done, double seconds, const std::string& what, const char* invariant);
    void Tap(Vec2 p);
    void TapPath(const std::string& path);
    void TapButton(const char* type, const char* method);
    void Type(const std::string& path, const std::string& text);
    Setup Draw(uint64_t seed) const;
    void PlayMatch(int k);
    void EnterMatch(const Setup& s);
    Winner ReadWinner(const Setup& s) const;
    static bool ResultButtonShown(Mode m);
    // After a break: home to the main menu, unchecked. False if the scene did not come back.
    bool GoHome();
    static void ResetEverything();

    const Options& o_;
    Result res_;
    std::unique_ptr<InvariantChecker> checker_;
    Ref<MagnetGameController> matchController_;
    int match_ = 0;
    uint64_t seed_ = 0;
    int64_t matchStartFrame_ = 0;
    int64_t unpaused_ = 0;  // frames since the engine's reset that advanced game time
    std::string setup_;
    int baselineSequences_ = 0;
    bool reloaded_ = false;
};

void Runner::ResetEverything() {
    ResetRuntime();
    AdsHandler::timeStore = 0;
    // Memory only: a run never touches a player's stored progress, and starts from the same store.
    Settings::Close();
}

void Runner::Frame() {
    if (!Engine::Get().paused()) ++unpaused_;
    Engine::Get().Frame(kFrame);
    ++res_.frames;
    // The player taps a full-screen advert away at once, so no game time is lost under it.
    if (Ads::IsShowingFullScreen()) Ads::CloseFullScreen();
    if (o_.afterFrame) o_.afterFrame();
    if (!checker_) return;
    if (!matchController_) {
        // The reload has happened: the old scene's sequences must have gone with it.
        checker_.reset();
        reloaded_ = true;
        const int running = Scheduler::Running();
        if (running != baselineSequences_)
            Fail("no sequence left running after a reload",
                 std::to_string(running) + " running, " + std::to_string(baselineSequences_) + " after a fresh load");
        return;
    }
    if (auto f = checker_->Check()) Fail(f->invariant, f->detail);
}

void Runner::Fail(const std::string& invariant, const std::string& detail) {
    res_.breaks.push_back(Break{seed_, match_, Time::frameCount - matchStartFrame_, setup_, invariant, detail});
    throw Stop{};
}

void Runner::RunUntil(const std::function<bool()>& done, double seconds, const std::string& what, const char* invariant) {
    const double end = Time::time + seconds;
    // Frames too, in case game time stood still.
    for (int64_t guard = static_cast<int64_t>(2 * seconds / kFrame); !done(); --guard) {
        if (Time::time > end || guard <= 0) Fail(invariant, what);
        Frame();
    }
}

void Runner::Tap(Vec2 p) {
    Input::Inject(p, PointerAction::Press);
    Frame();
    Input::Inject(p, PointerAction::Release);
    Frame();
}

void Runner::TapPath(const std::string& path) {
    GameObject* g = World::Get().FindByPath(path);
    if (!g || !g->activeInHierarchy()) Fail(kWayIn, path + " is not shown");
    auto* rt = dynamic_cast<RectTransform*>(g->transform());
    if (!rt) Fail(kWayIn, path + " is not on a canvas");
    const Vec2 p = rt->GetScreenRect().center();
    if (Button* own = g->GetComponent<Button>()) {
        if (UI::ButtonAt(p) != own) Fail(kWayIn, "a tap at the middle of " + path + " does not reach it");
        if (!own->interactable) Fail(kWayIn, path + " does not react");
    }
    Tap(p);
}

void Runner::TapButton(const char* type, const char* method) {
    std::string err;
    std::optional<Vec2> p = UI::ButtonPoint(type, method, err);
    if (!p) Fail(kWayIn, std::string("no button for ") + type + "." + method + ": " + err);
    Tap(*p);
}

void Runner::Type(const std::string& path, const std::string& text) {
    std::string err;
    if (!ScriptHooks::typeText || !ScriptHooks::typeText(World::Get().FindByPath(path), text, err)) Fail(kWayIn, "typing into " + path + ": " + err);
    Frame();  // typed text arrives at the start of the next frame
}

Setup Runner::Draw(uint64_t seed) const {
    // Every choice is drawn even when an option pins it, so pinning one leaves the others as they were.
    SeedStream rng(seed ^ 0x5e1f91a7c0de5eedull);
    const Mode modes[] = {Mode::AI, Mode::Two, Mode::Solo};
    Setup s{};
    s.mode = modes[rng.Below(3)];
    s.pro = rng.Below(2) == 1;
    s.magnets = kMagnetChoices[rng.Below(4)];
    const int levels = GameManager::i ? static_cast<int>(GameManager::i->levels.size()) : 0;
    s.level = rng.Below(levels);
    if (o_.mode) s.mode = *o_.mode;
    if (o_.pro) s.pro = *o_.pro;
    if (o_.magnets) s.magnets = *o_.magnets;
    s.turnSeconds = o_.turnSeconds.value_or(kTurnChoices[0]);
    return s;
}

void Runner::EnterMatch(const Setup& s) {
    if (s.mode == Mode::Solo) {
        TapButton("MagnetGameController", "OnSoloClickedClicked");
        return;
    }
    TapPath("/MenuCanvas/MainMenu/TwoPlayers");
    TapButton("MagnetGameController", s.mode == Mode::Two ? "OnTwoPlayerClicked" : "VSAIClicked");
    if (s.mode == Mode::Two) {
        TapPath("/MenuCanvas/MatchSetting/Names/Name1");
        Type("/MenuCanvas/MatchSetting/Names/Name1", kFirstName);
        TapPath("/MenuCanvas/MatchSetting/Names/Name2");
        Type("/MenuCanvas/MatchSetting/Names/Name2", kSecondName);
    }
    TapPath("/MenuCanvas/MatchSetting/magnetButton" + std::to_string(IndexOf(kMagnetChoices, 4, s.magnets)));
    TapPath("/MenuCanvas/MatchSetting/timeButton" + std::to_string(IndexOf(kTurnChoices, 3, s.turnSeconds)));
    if (s.mode == Mode::AI) TapPath(s.pro ? "/MenuCanvas/MatchSetting/Difficulty/Hard" : "/MenuCanvas/MatchSetting/Difficulty/Easy");
    const MatchSettings* ms = MatchSettings::i.get();
    if (!ms) Fail(kWayIn, "no match settings screen");
    if (ms->noOfMagnets != s.magnets || static_cast<int>(ms->timeForTurn) != s.turnSeconds || (s.mode == Mode::AI && ms->isPro != s.pro))
        Fail(kWayIn, "the settings screen took " + std::to_string(ms->noOfMagnets) + " magnets, " + std::to_string(ms->timeForTurn) +
                         " s per turn" + (ms->isPro ? ", hard" : ", easy"));
    TapButton("MatchSettings", "OnOKButtonClicked");
}

bool Runner::ResultButtonShown(Mode m) {
    if (m == Mode::Solo) {
        const LevelCompleteScript* s = LevelCompleteScript::i.get();
        return s && (FullyShown(s->nextButton) || FullyShown(s->replayButton));
    }
    const LevelCompleteForTwoPlayer* t = LevelCompleteForTwoPlayer::i.get();
    return t && FullyShown(t->nextButton);
}

Winner Runner::ReadWinner(const Setup& s) const {
    if (s.mode == Mode::Solo) return FullyShown(LevelCompleteScript::i->nextButton) ? Winner::FirstSeat : Winner::SecondSeat;
    const LevelCompleteForTwoPlayer& t = *LevelCompleteForTwoPlayer::i;
    if (t.draw && t.draw->transform()->localScale().x > 0.001f) return Winner::Draw;
    if (s.mode == Mode::AI) return t.winFromAI ? Winner::FirstSeat : Winner::SecondSeat;
    return t.winnerText && t.winnerText->text == kFirstName ? Winner::FirstSeat : Winner::SecondSeat;
}

void Runner::PlayMatch(int k) {
    match_ = k;
    seed_ = o_.seed + static_cast<uint64_t>(k);
    const Setup s = Draw(seed_);
    setup_ = s.mode == Mode::Solo ? "solo level " + std::to_string(s.level + 1)
                                  : std::string(ModeName(s.mode)) + (s.pro ? " hard " : " easy ") + std::to_string(s.magnets) + " magnets " +
                                        std::to_string(s.turnSeconds) + " s per turn";
    while (unpaused_ % kPhaseFrames != 0) Frame();
    matchStartFrame_ = Time::frameCount;
    EventLog::Clear();  // nothing reads it here, and a long run would keep every event
    Random::Seed(seed_);
    if (s.mode == Mode::Solo && GameManager::i) {
        // As a player whose stored progress has reached that level.
        GameManager::i->LevelCounter = s.level;
        Settings::SetInt("LevelCounter", s.level);
    }
    MatchRecord rec;
    rec.seed = seed_;
    rec.mode = s.mode;
    rec.pro = s.mode != Mode::Solo && s.pro;
    rec.magnets = s.magnets;
    rec.turnSeconds = s.mode == Mode::Solo ? 0 : s.turnSeconds;
    if (s.mode == Mode::Solo) {
        rec.level = s.level;
        rec.magnets = GameManager::i->levels.at(static_cast<size_t>(s.level)).numberOfMagnets;
    }

    matchController_ = MagnetGameController::i;
    EnterMatch(s);
    RunUntil([] { return MagnetGameController::i && MagnetGameController::i->board && MagnetGameController::i->board->activeInHierarchy(); },
             kMenuLimit, "the loading screen never started the mode", kWayIn);
    checker_ = std::make_unique<InvariantChecker>(s.mode, s.mode == Mode::Solo ? rec.magnets : 0);
    reloaded_ = false;
    const double start = Time::time;
    // Lengths in frames of game time: a difference of summed seconds would depend on the run before.
    const int64_t startFrame = unpaused_;

    std::vector<PointerPlayer> players;
    const int limit = s.pro ? 100 : 5;  // as the computer's difficultyCounterLimit
    const uint64_t own = SeedStream(seed_).Next();
    if (s.mode == Mode::Solo) players.emplace_back(PointerPlayer::Seat::Solo, 0, own);
    else players.emplace_back(PointerPlayer::Seat::First, limit, own);
    if (s.mode == Mode::Two) players.emplace_back(PointerPlayer::Seat::Second, limit, own ^ 0x2ull);

    const double countdown = s.mode == Mode::Solo ? GameManager::i->levels.at(static_cast<size_t>(s.level)).time
                             : MatchSettings::i                ? MatchSettings::i->matchTime
                                                               : 300.0;
    const double end = start + countdown + kMatchSlack;
    int64_t shownAt = -1;
    while (!ResultButtonShown(s.mode)) {
        if (Time::time > end) Fail("the match ends", "no result " + std::to_string(static_cast<int>(Time::time - start)) + " s after the start");
        for (auto& p : players) p.Step();
        Frame();
        if (reloaded_) Fail("the match ends", "the scene reloaded before any result");
        if (shownAt < 0 && checker_->resultShowing()) shownAt = unpaused_;
    }
    rec.winner = ReadWinner(s);
    rec.ending = checker_->ending();
    if (auto f = checker_->CheckResult(rec.winner, rec.ending)) Fail(f->invariant, f->detail);
    rec.seconds = static_cast<double>((shownAt < 0 ? unpaused_ : shownAt) - startFrame) * kFrame;
    for (int seat = 0; seat < 2; ++seat) {
        rec.turns[seat] = checker_->drops[seat];
        rec.takenBack[seat] = checker_->takenBack[seat];
    }
    for (const auto& p : players) rec.missedTaps += p.missedTaps();

    if (s.mode == Mode::Solo) TapButton("LevelCompleteScript", rec.winner == Winner::FirstSeat ? "OnNextButtonClicked" : "OnReplayButtonClicked");
    else TapButton("LevelCompleteForTwoPlayer", "OnNextButtonClicked");
    RunUntil([&] { return reloaded_; }, kReloadLimit, "the result's button did not reload the scene", "the match ends");
    res_.matches.push_back(rec);
    if (o_.afterMatch) o_.afterMatch(rec, k);
}

bool Runner::GoHome() {
    checker_.reset();
    Input::Reset();
    UI::Reset();
    Ref<MagnetGameController> old = MagnetGameController::i;
    World& w = World::Get();
    if (!w.reloadPending()) w.LoadScene(w.ActiveSceneIndex());
    for (int k = 0; k < 60 && old; ++k) {
        if (Engine::Get().paused()) Ads::CloseFullScreen();
        Engine::Get().Frame(kFrame);
        if (!Engine::Get().paused()) ++unpaused_;
        ++res_.frames;
    }
    return !old && MagnetGameController::i;
}

Result Runner::Go() {
    BootOptions boot = game::GameBoot();
    boot.seed = o_.seed;
    boot.beforeScene = [] {
        AdsHandler::timeStore = 0;
        Audio::SetDeviceEnabled(false);
        // A returning player (no first-time tutorial) who has unlocked the hard level once.
        Settings::SetInt("isFirstTime", 1);
        Settings::SetString("HardModeUnlock", "Watched");
        return true;
    };
    std::vector<std::string> errors;
    if (!Boot(boot, errors)) {
        res_.setupError = errors.front();
        ResetEverything();
        return std::move(res_);
    }
    baselineSequences_ = Scheduler::Running();
    seed_ = o_.seed;
    bool playing = true;
    try {
        Frame();
        if (AdsHandler::Instance && AdsHandler::Instance->consentQuestion && AdsHandler::Instance->consentQuestion->activeInHierarchy())
            TapPath("/AdsHandler/AdsCanvas/ConsentQuestion/Panel/Yes");
    } catch (const Stop&) {
        playing = false;
    }
    for (int k = 0; playing && k < o_.matches; ++k) {
        try {
            PlayMatch(k);
        } catch (const Stop&) {
            playing = o_.keepGoing && GoHome();
        }
    }
    res_.gameSeconds = Time::time;
    checker_.reset();
    ResetEverything();
    return std::move(res_);
}

}  // namespace

Result Run(const Options& o) { return Runner(o).Go(); }

}  // namespace orb::selfplay
