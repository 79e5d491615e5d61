// The game manager's back key: Escape on the desktop, the back button on a phone.
#include "core/GameManager.h"
#include "core/MagnetGameController.h"
#include "core/MatchSettings.h"
#include "menus/AdsHandler.h"
#include "menus/LoadingHandler.h"
#include "platform/Engine.h"
#include "platform/GameObject.h"
#include "platform/Input.h"
#include "platform/World.h"
#include "platform/services/Dialog.h"

namespace orb {

namespace {
bool Shown(const Ref<GameObject>& g) { return g && g->activeInHierarchy(); }
}  // namespace

void GameManager::Update() {
    // Taken, not just read: the dialog that a press closes has already taken it.
    if (Input::TakeKeyDown(Key::Escape) || Input::TakeKeyDown(Key::Back)) OnBack();
}

void GameManager::OnBack() {
    World& w = World::Get();
    // Screens that are on their way somewhere, or that must be answered, take no step back.
    if (Dialog::open() || w.reloadPending() || w.FindObjectOfType<LoadingHandler>()) return;
    if (AdsHandler* ads = AdsHandler::Instance.get(); ads && Shown(ads->consentQuestion)) return;
    if (isSettings) {
        if (canSettings) OnSettingsButtonClicked();
        return;
    }
    MagnetGameController* c = MagnetGameController::i.get();
    if (c && Shown(c->ModeSelection)) {
        PlayClick();
        c->ModeSelection->SetActive(false);
        if (c->MainMenu) c->MainMenu->SetActive(true);
        return;
    }
    if (c && Shown(c->MatchSetting)) {
        // After OK the match is on its way: the loading screen follows.
        if (MatchSettings* m = MatchSettings::i.get(); m && !m->canChangeSetting) return;
        PlayClick();
        if (c) c->OnHomeButtonClicked();
        return;
    }
    PlayClick();
    if (c && Shown(c->MainMenu)) {
        Dialog::Ask("Quit Orbello?", [] { Application::Quit(); });
        return;
    }
    // Yes is the in-game home button.
    Ref<GameManager> self(this);
    Ref<MagnetGameController> controller(c);
    Dialog::Ask("Leave this game?", [self, controller] {
        if (controller) controller->OnHomeButtonClicked();
        else if (self) self->OnHomeButtonClicked();
    });
}

}  // namespace orb
