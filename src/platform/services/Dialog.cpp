/*
 * Shows one modal yes/no box over the game and holds the engine paused until it is answered. Ask
 * builds the canvas and fills the shared State; the buttons, AnswerYes, AnswerNo and the key check
 * in BeginFrame all end in Close, which undoes both. A root held in State is what counts as open,
 * so it also decides whether Ask is refused and whether Close has anything to do. The keys work
 * only once Install has added the system.
 */
#include "platform/services/Dialog.h"

#include "platform/Engine.h"
#include "platform/EventLog.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/World.h"
#include "platform/services/ServiceOverlay.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace orb::Dialog {

namespace {

constexpr Color kDim{0, 0, 0, 0.6f};
constexpr Color kText{1, 1, 1, 1};
constexpr int kSortingOrder = 1100;  // over adverts and everything of the game's

struct State {
    Ref<GameObject> root;
    std::string question;
    std::function<void()> onYes;
    // Set only when Ask did the pausing, so a pause that was already in force outlasts the answer.
    bool pausedByUs = false;
};

// Escape or Back answers No, before any game code reads the key.
struct DialogSystem : EngineSystem {
    void BeginFrame() override;
};

State& S() {
    static State s;
    return s;
}

void Close(bool yes) {
    State& s = S();
    GameObject* root = s.root.get();
    if (!root) return;
    // Taken before the callback, which may ask again.
    std::function<void()> onYes = std::move(s.onYes);
    // Copied out because the reset of the state wipes it before the event is recorded.
    const std::string question = s.question;
    if (s.pausedByUs) Engine::Get().SetPaused(false);
    // Must come before onYes: a question asked from there would otherwise be refused, or have its
    // new state wiped on return.
    s = State{};
    World::Get().Destroy(root);
    EventLog::Record("dialog", {{"action", yes ? "yes" : "no"}, {"text", question}});
    if (yes && onYes) onYes();
}

void DialogSystem::BeginFrame() {
    // Testing open() first leaves both keys to the game while no question is up.
    if (open() && (Input::TakeKeyDown(Key::Escape) || Input::TakeKeyDown(Key::Back))) Close(false);
}

DialogSystem& Sys() {
    static DialogSystem s;
    return s;
}

}  // namespace

void Install() { Engine::Get().AddSystem(&Sys(), Phase::UI); }

bool Ask(const std::string& question, std::function<void()> onYes) {
    State& s = S();
    // A refused question leaves the first one untouched; its own onYes is dropped and no event is
    // recorded.
    if (s.root) return false;
    GameObject* root = ServiceOverlay::MakeCanvas("Dialog", kSortingOrder);
    s.root = root;
    s.question = question;
    s.onYes = std::move(onYes);
    // The game waits for the answer: no countdown runs out behind the question.
    if (!Engine::Get().paused()) {
        Engine::Get().SetPaused(true);
        s.pausedByUs = true;
    }
    // The dim takes every tap outside the box, so nothing behind it can be pressed.
    GameObject* dim = ServiceOverlay::Panel(root->transform(), "Dim", {0, 0}, {1, 1}, kDim, [] {});
    Transform* box = ServiceOverlay::Picture(dim->transform(), "Box", "popup", {0.5f, 0.5f}, {0.5f, 0.5f})->transform();
    ServiceOverlay::Place(box->gameObject(), {0.5f, 0.5f}, {860, 520});
    Text* q = ServiceOverlay::Label(box, question, 64, kText, {0.06f, 0.5f}, {0.94f, 0.92f});
    q->fontStyle = FontStyle::Bold;
    // The name serves as both the object's name and the visible label. Offsets of -190 and 190
    // with a width of 320 leave a gap of 60 between the two buttons.
    auto button = [box](const char* name, const char* sprite, Vec2 offset, std::function<void()> tap) {
        GameObject* b = ServiceOverlay::Picture(box, name, sprite, {0.5f, 0}, {0.5f, 0}, std::move(tap))->gameObject();
        ServiceOverlay::Place(b, {0.5f, 0}, {320, 140}, offset);
        Text* label = ServiceOverlay::Label(b->transform(), name, 56, kText);
        label->fontStyle = FontStyle::Bold;
    };
    button("No", "button_secondary", {-190, 130}, [] { Close(false); });
    button("Yes", "button_primary", {190, 130}, [] { Close(true); });
    EventLog::Record("dialog", {{"action", "ask"}, {"text", question}});
    return true;
}

bool open() { return bool(S().root); }
void AnswerYes() { Close(true); }
void AnswerNo() { Close(false); }

void Reset() {
    // Lifts only a pause made by Ask; onYes is dropped without running and no event is recorded.
    if (S().pausedByUs) Engine::Get().SetPaused(false);
    S() = State{};
}

}  // namespace orb::Dialog
