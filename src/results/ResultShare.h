#pragma once
// Screenshot share of both result screens: the Share button hides itself, the screen is captured
// into a PNG in the persistent data folder, and the share sheet opens with the picture, the
// invitation text and the store-page link.
//
// A ResultShare on the screen's object carries the store-page link; both screens' OnShareButtonClicked
// (defined with this class) run the same steps.
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"

namespace orb {

struct BuiltScene;

class ResultShare : public Component {
    ORB_COMPONENT(ResultShare)
public:
    static constexpr const char* kText = "LETS PLAY A GAME OF ORBELLO!";
    static constexpr const char* kMime = "image/png";
    static constexpr const char* kDefaultStoreLink = "https://play.google.com/store/apps/details?id=com.orbello.game";

    std::string storePageLink = kDefaultStoreLink;

    // Click, hide `shareButton` (out of the picture, and no second share), start the share on `screen`.
    static void Share(Component& screen, const Ref<GameObject>& shareButton, const std::string& screenshotFileName);
    // The capture and the share sheet; the file name is reduced to a plain name inside the data folder
    // (an empty result shares nothing).
    static Sequence ShareTextMessage(std::string screenshotFileName, std::string link);
    // Errors for result screens whose screenshot name the capture refuses (one of the game's own
    // files, "", ".."): a share that could never work.
    static void CheckScene(const BuiltScene& scene, std::vector<std::string>& errors);
};

}  // namespace orb
