/*
 * Simulates an advert service inside the game: a banner strip, a timed interstitial and a timed
 * rewarded video drawn on overlay canvases, plus a stored yes/no consent. The public calls and a
 * late-phase engine system share one state object. A show call logs an event and puts up the
 * canvas; the system then updates the countdown and closes the advert when its time is up, while a
 * tap closes it sooner. Closing queues the caller's callback, which the system runs in a later
 * frame. Install must have run for the timing and callbacks to work, and Initialize before adverts
 * can show.
 */
#include "platform/services/Ads.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/DataFiles.h"
#include "platform/Engine.h"
#include "platform/EventLog.h"
#include "platform/GameObject.h"
#include "platform/SafeFile.h"
#include "platform/ScriptHooks.h"
#include "platform/Settings.h"
#include "platform/World.h"
#include "platform/services/ScreenCapture.h"
#include "platform/services/ServiceOverlay.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace orb {

namespace {

enum class Kind { Interstitial, Rewarded };

struct Pending {
    // The frame in which fn was queued; fn runs once the frame count has passed it.
    int64_t afterFrame;
    std::function<void()> fn;
};

// Canvases and labels are held as Ref and looked up again at each use, because a world reset can
// remove them while an advert is up.
struct AdsState {
    bool consentLoaded = false;
    bool consentRecorded = false;
    bool consent = false;
    std::string consentFile;
    bool initialized = false;
    bool fail = false;
    Ref<GameObject> banner;
    BannerPosition bannerPos = BannerPosition::Bottom;
    // The full-screen advert on show.
    Ref<GameObject> full;
    Ref<GameObject> countdown;  // the full-screen advert's "closes in" / "reward in" label
    Ref<GameObject> progress;   // the rewarded video's progress bar fill
    int shownSecond = -1;       // the whole seconds left that the label shows
    bool fullUp = false;
    Kind kind = Kind::Interstitial;
    std::string network;
    double shownAt = 0;
    std::function<void()> onClosed;
    std::function<void(bool)> onComplete;
    // True only while the pause is the advert's own, so closing it does not resume a game that was
    // already paused.
    bool pausedByUs = false;
    std::vector<Pending> pending;
    int64_t lastFrame = -1;
    // A frame count that went back means a new run (tests, a replay): callbacks of the old one, which
    // may point at objects of the old run, must never fire in it.
    void NoteFrame() {
        if (Time::frameCount < lastFrame) pending.clear();
        lastFrame = Time::frameCount;
    }
};

AdsState& S() {
    static AdsState s;
    return s;
}

// An empty name becomes "any" in the event log, and ShowFull takes that value to mean no network
// to name on the label.
std::string Net(const std::string& n) { return n.empty() ? "any" : n; }

constexpr Color kAdBackdrop{0.043f, 0.063f, 0.141f, 1};
constexpr Color kAdText{1, 1, 1, 1};
constexpr Color kAdTextDim{0.82f, 0.88f, 0.96f, 0.85f};

// Callbacks never run inside the call that caused them: at the earliest in the LateFrame of the next frame.
void Later(std::function<void()> fn) {
    // Must come before the push. Otherwise the first callback queued in a new run would join those
    // of the old one, and the next LateFrame would see the lower frame count and drop it too.
    S().NoteFrame();
    if (fn) S().pending.push_back({Time::frameCount, std::move(fn)});
}

void LoadConsent() {
    AdsState& s = S();
    // With no store open (tests, tools) the decision lives in memory only.
    std::string dir = Settings::DataDir();
    std::string file = dir.empty() ? std::string() : ScreenCapture::PathCombine(dir, std::string(DataFiles::kConsent));
    // The path is part of the test: opening another store reads that store's decision, while an
    // unchanged path, even an empty one, leaves the decision in memory alone.
    if (s.consentLoaded && file == s.consentFile) return;
    s.consentLoaded = true;
    s.consentFile = file;
    // The consent flag keeps its old value here, which is why consentGranted also asks for
    // consentRecorded.
    s.consentRecorded = false;
    if (file.empty()) return;
    // Anything but our own small file (a FIFO, a folder, a link) reads as no decision: the question
    // is asked again, and the answer replaces it.
    std::string v;
    if (SafeFile::Read(file, v, 64) && (v == "1\n" || v == "0\n" || v == "1" || v == "0")) {
        s.consentRecorded = true;
        s.consent = v[0] == '1';
    }
}

void CloseFull(bool completed);

// Read afresh at each call, so a changed duration also applies to an advert already on show.
double FullSeconds() { return S().kind == Kind::Rewarded ? Ads::rewardedSeconds : Ads::interstitialSeconds; }

// The countdown and the video's progress follow real time, as the advert's own clock does.
void ShowProgress() {
    AdsState& s = S();
    const double limit = FullSeconds(), elapsed = std::clamp(Time::realTime - s.shownAt, 0.0, limit);
    if (GameObject* g = s.progress.get())
        if (Image* bar = g->GetComponent<Image>()) bar->fillAmount = limit > 0 ? float(elapsed / limit) : 1.0f;
    // Rounds up, so with a limit of 5 s and 1.2 s gone the label reads 4 while the bar stands at
    // 0.24. The small subtraction keeps a rounding error from lifting an exact 3 to 4.
    const int left = static_cast<int>(std::ceil(limit - elapsed - 1e-9));
    if (left == s.shownSecond) return;
    s.shownSecond = left;
    if (GameObject* g = s.countdown.get())
        if (Text* t = g->GetComponent<Text>()) {
            t->text = (s.kind == Kind::Rewarded ? "Reward in " : "Closes in ") + std::to_string(left) + " s";
        }
}

class AdsSystem : public EngineSystem {
public:
    // Settles the full-screen advert first, then runs the callbacks that are due. A callback
    // queued by a close in this same call carries the current frame number, so it waits for the
    // next frame.
    void LateFrame(float) override {
        AdsState& s = S();
        s.NoteFrame();
        if (s.fullUp) {
            if (!s.full.get()) CloseFull(false);  // taken down by someone else (a world reset)
            else if (Time::realTime - s.shownAt >= FullSeconds() - 1e-9) CloseFull(true);
            else ShowProgress();
        }
        // The queue is split and stored back before anything runs, because a callback may show
        // another advert and so add to pending. An entry queued in frame 10 is kept in frame 10
        // and runs in frame 11.
        std::vector<Pending> due, keep;
        for (auto& p : s.pending) (p.afterFrame < Time::frameCount ? due : keep).push_back(std::move(p));
        s.pending = std::move(keep);
        for (auto& p : due) p.fn();
    }
};

AdsSystem& Sys() {
    static AdsSystem a;
    return a;
}

// The one way an advert on show ends, short of Reset. Clearing fullUp first makes a repeated call
// do nothing, so the callback is queued once. Completed is true only when the time ran out; it
// decides a rewarded video's result, while an interstitial logs ok however it closed.
void CloseFull(bool completed) {
    AdsState& s = S();
    if (!s.fullUp) return;
    s.fullUp = false;
    if (GameObject* g = s.full.get()) World::Get().Destroy(g);
    s.full = nullptr;
    if (s.pausedByUs) Engine::Get().SetPaused(false);
    s.pausedByUs = false;
    std::string net = s.network;
    if (s.kind == Kind::Interstitial) {
        EventLog::Record("ad", {{"action", "interstitial-closed"}, {"network", net}, {"ok", true}});
        Later(std::move(s.onClosed));
    } else {
        EventLog::Record("ad", {{"action", "rewarded-done"}, {"network", net}, {"ok", completed}});
        // The empty callback has to be caught here: the wrapping lambda is never empty, so the
        // test in Later would let it through and calling fn would throw.
        if (auto fn = std::move(s.onComplete)) Later([fn, completed] { fn(completed); });
    }
    // A moved-from std::function has an unspecified value, so both are cleared explicitly.
    s.onClosed = nullptr;
    s.onComplete = nullptr;
}

// Expects no other full-screen advert to be up and the matching callback to be stored already;
// both callers see to that. The clock starts here, before the canvas is built.
void ShowFull(Kind kind, const std::string& network) {
    AdsState& s = S();
    s.fullUp = true;
    s.kind = kind;
    s.network = network;
    s.shownAt = Time::realTime;
    const bool rewarded = kind == Kind::Rewarded;
    GameObject* root = ServiceOverlay::MakeCanvas(rewarded ? "AdsRewardedVideo" : "AdsInterstitial", 1000);
    s.full = root;
    // A tap anywhere closes it (skips the video) as the close control does.
    GameObject* cover = ServiceOverlay::Panel(root->transform(), "Cover", {0, 0}, {1, 1}, kAdBackdrop, [] { CloseFull(false); });
    Transform* p = cover->transform();
    // The art is 1080 x 1920, the canvas's width: centred, with strips above and below for the labels.
    Image* art = ServiceOverlay::Picture(p, "Art", "ad_interstitial", {0.5f, 0.5f}, {0.5f, 0.5f});
    ServiceOverlay::Place(art->gameObject(), {0.5f, 0.5f}, {1080, 1920});
    Image* close = ServiceOverlay::Picture(art->transform(), "Close", "ad_close", {1, 1}, {1, 1}, [] { CloseFull(false); });
    ServiceOverlay::Place(close->gameObject(), {1, 1}, {112, 112}, {-112, -110});
    if (Button* b = close->GetComponent<Button>()) b->transition = ButtonTransition::Scale;

    Text* kindLabel = ServiceOverlay::Label(p, rewarded ? "REWARDED VIDEO" : "ADVERTISEMENT", 40, kAdText);
    ServiceOverlay::Place(kindLabel->gameObject(), {0.5f, 1}, {1000, 60}, {0, -80});
    kindLabel->fontStyle = FontStyle::Bold;
    Text* from = ServiceOverlay::Label(p, network == "any" ? "Test placeholder" : "Test placeholder from " + network, 34, kAdTextDim);
    ServiceOverlay::Place(from->gameObject(), {0.5f, 1}, {1000, 50}, {0, -140});

    Text* countdown = ServiceOverlay::Label(p, "", 40, kAdText);
    ServiceOverlay::Place(countdown->gameObject(), {0.5f, 0}, {1000, 60}, {0, rewarded ? 60.0f : 105.0f});
    s.countdown = countdown->gameObject();
    // An interstitial has no bar; a null reference makes ShowProgress skip that part.
    s.progress = nullptr;
    if (rewarded) {
        countdown->fontStyle = FontStyle::Bold;
        Image* coin = ServiceOverlay::Picture(p, "Coin", "coin", {0.5f, 0}, {0.5f, 0});
        ServiceOverlay::Place(coin->gameObject(), {0.5f, 0}, {84, 84}, {-440, 140});
        Image* track = ServiceOverlay::Picture(p, "Progress", "progress_bar_bg", {0.5f, 0}, {0.5f, 0});
        ServiceOverlay::Place(track->gameObject(), {0.5f, 0}, {800, 56}, {40, 140});
        Image* fill = ServiceOverlay::Picture(track->transform(), "Fill", "progress_bar_fill", {0, 0}, {1, 1});
        fill->fillAmount = 0;
        s.progress = fill->gameObject();
    }
    // The seconds left are never negative, so -1 differs from any real value and the call below
    // fills in the empty label at once.
    s.shownSecond = -1;
    ShowProgress();
    if (!Engine::Get().paused()) {
        Engine::Get().SetPaused(true);
        s.pausedByUs = true;
    }
}

// Being uninitialised is reported on stderr as a caller's mistake; fail mode refuses silently, and
// the callers' event log shows it as ok false.
bool CanShow(const char* what) {
    AdsState& s = S();
    if (!s.initialized) {
        std::fprintf(stderr, "ads: %s requested before the service was initialised\n", what);
        return false;
    }
    return !s.fail;
}

}  // namespace

// The engine is given a pointer to a function-local static, which lives until the program exits.
void Ads::Install() { Engine::Get().AddSystem(&Sys(), Phase::Late); }

bool Ads::ConsentRecorded() {
    LoadConsent();
    return S().consentRecorded;
}

bool Ads::consentGranted() {
    LoadConsent();
    return S().consentRecorded && S().consent;
}

// LoadConsent runs first to settle which file belongs to the open store; without it, a later query
// could load and overwrite the answer just given. Memory is updated before the write, so a failed
// write still leaves the decision in force.
void Ads::RecordConsent(bool granted) {
    LoadConsent();
    AdsState& s = S();
    s.consentRecorded = true;
    s.consent = granted;
    EventLog::Record("ad", {{"action", "consent"}, {"ok", granted}});
    if (s.consentFile.empty()) return;
    std::string err;
    if (!SafeFile::Write(s.consentFile, granted ? "1\n" : "0\n", &err))
        std::fprintf(stderr, "ads: cannot store the consent decision (%s); it holds until the game exits\n", err.c_str());
}

void Ads::Initialize() {
    S().initialized = true;
    EventLog::Record("ad", {{"action", "init"}, {"ok", true}});
}

bool Ads::initialized() { return S().initialized; }

// Asking again for the same edge reactivates the existing banner; asking for the other edge
// destroys it and builds a new one. A refused request leaves a banner that is already up as it
// was.
void Ads::ShowBanner(BannerPosition pos) {
    AdsState& s = S();
    bool ok = CanShow("a banner");
    const char* where = pos == BannerPosition::Top ? "top" : "bottom";
    EventLog::Record("ad", {{"action", "banner-show"}, {"position", where}, {"ok", ok}});
    if (!ok) return;
    if (GameObject* old = s.banner.get()) {
        if (s.bannerPos == pos) {
            old->SetActive(true);
            return;
        }
        World::Get().Destroy(old);
    }
    s.bannerPos = pos;
    GameObject* root = ServiceOverlay::MakeCanvas("AdsBanner", 800);
    s.banner = root;
    // A standard phone banner: 50 points high, about 150 reference pixels, across the full width.
    float h = 150.0f / 2340.0f;
    // Anchors are fractions of the canvas height: h is about 0.064, so a top banner spans roughly
    // 0.936 to 1 and a bottom one 0 to 0.064.
    Vec2 amin = pos == BannerPosition::Top ? Vec2{0, 1 - h} : Vec2{0, 0};
    Vec2 amax = pos == BannerPosition::Top ? Vec2{1, 1} : Vec2{1, h};
    // The art leaves room for a title and a line of text beside its icon, and a key at the right.
    Image* strip = ServiceOverlay::Picture(root->transform(), "Strip", "ad_banner", amin, amax, [] {});
    Transform* t = strip->transform();
    Text* title = ServiceOverlay::Label(t, "Your game here", 44, kAdText, {0.235f, 0.5f}, {0.77f, 0.92f});
    title->fontStyle = FontStyle::Bold;
    title->alignment = TextAnchor::MiddleLeft;
    Text* line = ServiceOverlay::Label(t, "Test banner placeholder", 34, kAdTextDim, {0.235f, 0.12f}, {0.77f, 0.5f});
    line->alignment = TextAnchor::MiddleLeft;
    Text* key = ServiceOverlay::Label(t, "PLAY", 42, kAdText, {0.783f, 0.3f}, {0.976f, 0.75f});
    key->fontStyle = FontStyle::Bold;
}

// The event is logged with ok true even when there is no banner to hide.
void Ads::HideBanner() {
    EventLog::Record("ad", {{"action", "banner-hide"}, {"ok", true}});
    if (GameObject* b = S().banner.get()) World::Get().Destroy(b);
    S().banner = nullptr;
}

// A banner that is marked for destruction, or inactive itself or through a parent, does not count
// as showing.
bool Ads::IsBannerShowing() {
    GameObject* b = S().banner.get();
    return b && !b->destroying() && b->activeInHierarchy();
}

void Ads::ShowInterstitial(const std::string& network, std::function<void()> onClosed) {
    AdsState& s = S();
    std::string net = Net(network);
    // A second request while an advert is up is refused, so the callback stored for the first one
    // is not overwritten.
    bool ok = CanShow("an interstitial") && !s.fullUp;
    EventLog::Record("ad", {{"action", "interstitial"}, {"network", net}, {"ok", ok}});
    if (!ok) {
        // Nothing came up, so nothing is left to close: the caller still hears it once.
        Later(std::move(onClosed));
        return;
    }
    s.onClosed = std::move(onClosed);
    ShowFull(Kind::Interstitial, net);
}

void Ads::ShowRewardedVideo(const std::string& network, std::function<void(bool)> onComplete) {
    AdsState& s = S();
    std::string net = Net(network);
    bool ok = CanShow("a rewarded video") && !s.fullUp;
    EventLog::Record("ad", {{"action", "rewarded"}, {"network", net}, {"ok", ok}});
    if (!ok) {
        // A refusal still logs a rewarded-done event, so the log pairs each request with a result,
        // and the caller hears false through the queue, never inside this call.
        EventLog::Record("ad", {{"action", "rewarded-done"}, {"network", net}, {"ok", false}});
        if (onComplete) Later([fn = std::move(onComplete)] { fn(false); });
        return;
    }
    s.onComplete = std::move(onComplete);
    ShowFull(Kind::Rewarded, net);
}

// Stays true until CloseFull runs, so after a world reset removes the canvas it changes only at
// the next LateFrame.
bool Ads::IsShowingFullScreen() { return S().fullUp; }
// Counts as a skip: a rewarded video reports false. Does nothing when no advert is up.
void Ads::CloseFullScreen() { CloseFull(false); }

void Ads::SetFailMode(bool fail) { S().fail = fail; }
bool Ads::failMode() { return S().fail; }

void Ads::InstallScriptHooks() {
    ScriptHooks::adsFail = [](bool fail) { Ads::SetFailMode(fail); };
}

// Undoes the advert's own pause and destroys the canvases while the references are still known,
// then drops the rest, including queued callbacks, which will not run. Initialize is needed again,
// and consent is read from the store at the next query. The advert durations are not part of this
// state and keep their values.
void Ads::Reset() {
    AdsState& s = S();
    if (s.pausedByUs) Engine::Get().SetPaused(false);
    if (GameObject* g = s.full.get()) World::Get().Destroy(g);
    if (GameObject* g = s.banner.get()) World::Get().Destroy(g);
    s = AdsState{};
}

}  // namespace orb
