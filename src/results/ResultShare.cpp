/*
 * Carries out the share for both result screens and checks their file names in built scenes. Each
 * screen's button handler passes its own button and file name to one static function, which hides
 * the button and starts a coroutine on that screen. The coroutine captures the picture, waits for
 * the end of the frame and opens the share sheet. The scene check uses the same name filter as the
 * coroutine, so a name that would end the share early is reported as an error.
 */
#include "results/ResultShare.h"

#include <filesystem>
#include <system_error>

#include "core/GameManager.h"
#include "platform/GameObject.h"
#include "platform/SceneLoader.h"
#include "platform/services/ScreenCapture.h"
#include "platform/services/ShareSheet.h"
#include "results/LevelCompleteForTwoPlayer.h"
#include "results/LevelCompleteScript.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(ResultShare, Component)

void ResultShare::Reflect(TypeBuilder<ResultShare>& t) { t.Field("storePageLink", &ResultShare::storePageLink); }

void ResultShare::Share(Component& screen, const Ref<GameObject>& shareButton, const std::string& screenshotFileName) {
    if (shareButton && !shareButton->activeInHierarchy()) return;  // already shared from this screen
    if (GameManager::i) GameManager::i->PlayClick();
    if (shareButton) shareButton->SetActive(false);
    // The component is optional: a screen without one shares the default link.
    const ResultShare* settings = screen.GetComponent<ResultShare>();
    screen.StartCoroutine(ShareTextMessage(screenshotFileName, settings ? settings->storePageLink : kDefaultStoreLink));
}

// Takes both strings by value because the coroutine is still suspended at the end of the frame
// after the caller has returned.
Sequence ResultShare::ShareTextMessage(std::string screenshotFileName, std::string link) {
    ShareSheet request;
    // Scene data names the file; it may only ever land inside the data folder.
    const std::string name = ScreenCapture::SafeFileName(screenshotFileName);
    if (name.empty()) co_return;
    const std::string path = ScreenCapture::PathCombine(ScreenCapture::PersistentDataPath(), name);
    // The capture renders the world as it stands now, with the Share button already hidden, and the
    // file is complete when the call returns.
    const bool captured = ScreenCapture::CaptureScreenshot(name);
    co_await EndOfFrame();
    std::error_code ec;
    // The error_code overloads keep a missing file from throwing. Without a picture the text and
    // link are still shared.
    const bool complete = captured && std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > 0;
    if (complete) request.AddFile(path, kMime);
    request.SetText(kText);
    request.SetLink(link);
    request.Share();
}

void LevelCompleteScript::OnShareButtonClicked() { ResultShare::Share(*this, shareButton, screenshotFileName); }

void LevelCompleteForTwoPlayer::OnShareButtonClicked() { ResultShare::Share(*this, shareButton, screenshotFileName); }

void ResultShare::CheckScene(const BuiltScene& scene, std::vector<std::string>& errors) {
    auto check = [&](const Component& screen, const char* type, const std::string& name) {
        if (!ScreenCapture::SafeFileName(name).empty()) return;
        // Quotes at most 80 characters of the name, so an overlong value cannot swamp the message.
        errors.push_back(scene.scene.file + ": " + screen.gameObject()->Path() + "/components/" + type + "/screenshotFileName: \"" +
                         name.substr(0, 80) + "\" is refused as a screenshot name (empty, a folder, or one of the game's own files)");
    };
    for (const LevelCompleteScript* s : scene.All<LevelCompleteScript>()) check(*s, "LevelCompleteScript", s->screenshotFileName);
    for (const LevelCompleteForTwoPlayer* s : scene.All<LevelCompleteForTwoPlayer>())
        check(*s, "LevelCompleteForTwoPlayer", s->screenshotFileName);
}

}  // namespace orb
