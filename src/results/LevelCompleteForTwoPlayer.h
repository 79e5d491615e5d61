#pragma once
// The result screen of a two-player match and of a match against the computer: a draw banner, the
// winner's name with confetti, or stars and a captioned win / lose picture against the computer; then
// Next and Share. Next reloads, granting the reward first only after beating the computer.
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Reflect.h"
#include "platform/Sequence.h"

namespace orb {

class Image;
class Text;

class LevelCompleteForTwoPlayer : public Component {
    ORB_COMPONENT(LevelCompleteForTwoPlayer)
public:
    static constexpr float kWinReward = 200;

    static inline Ref<LevelCompleteForTwoPlayer> i;
    Ref<GameObject> BG;   // two-player backdrop
    Ref<GameObject> BG1;  // backdrop against the computer
    Ref<Text> winnerText;
    Ref<GameObject> win;
    Ref<GameObject> draw;
    Ref<GameObject> nextButton;
    Ref<GameObject> shareButton;
    Ref<Image> completionImage;
    std::vector<Ref<GameObject>> stars;  // each carries its own star sound
    Sprite winImage;
    Sprite loseImage;
    std::string screenshotFileName;
    bool winFromAI = false;
    Ref<Text> caption;  // against the computer: says in words who won
    std::string winCaption;
    std::string loseCaption;

    void Awake() override;

    // x: the match has a winner; s: the winner's name ("NO" for a draw); isWin: player 1 won.
    // Acts on the first call of a scene's life only.
    void LevelComplete(bool x, std::string s, bool isWin);
    void OnNextButtonClicked();
    void OnShareButtonClicked();

private:
    Sequence LevelEnd(bool x, std::string s, bool isWin);
    Sequence Notes();

    bool shown_ = false;
    bool leaving_ = false;  // Next accepted: the scene is on its way out
};

}  // namespace orb
