#pragma once
// The solo result screen: backdrop, stars one by one on a win, the result picture with its caption,
// then Next and Share (won) or Replay (lost). Next grants the level reward and reloads; Replay
// reloads at once. Its parts stay active and are brought into view by scale tweens only.
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"

namespace orb {

class Image;
class Text;

class LevelCompleteScript : public Component {
    ORB_COMPONENT(LevelCompleteScript)
public:
    static constexpr float kLevelReward = 200;

    static inline Ref<LevelCompleteScript> i;
    std::vector<Ref<GameObject>> stars;  // each carries its own star sound
    Ref<GameObject> shareButton;
    Ref<GameObject> nextButton;
    Ref<GameObject> replayButton;
    Ref<GameObject> bg;
    Sprite win;
    Sprite lose;
    Ref<Image> completionImage;
    std::string screenshotFileName;
    Ref<Text> caption;  // says in words what the picture shows
    std::string winCaption;
    std::string loseCaption;

    void Awake() override;

    // Shows the result once per scene life; later calls do nothing.
    void CallLevelComplete(bool x);
    void OnNextButtonClicked();
    void OnReplayButtonClicked();
    void OnShareButtonClicked();

private:
    Sequence LevelComplete(bool x);
    Sequence Notes();

    bool shown_ = false;
    bool leaving_ = false;  // Next or Replay accepted: the scene is on its way out
};

}  // namespace orb
