#pragma once
// The money label: shows the game manager's total every frame in a short form ("15.5K", "1M").
#include <string>

#include "platform/Component.h"
#include "platform/Object.h"
#include "platform/Reflect.h"

namespace orb {

class Text;

class CoinsKeeper : public Component {
    ORB_COMPONENT(CoinsKeeper)
public:
    Ref<Text> coinsText;  // the label on this object, found before the first frame

    void Start() override;
    void Update() override;

    // Thousands steps with one decimal cut, not rounded: 999 is "0.9K", 1299 "1.2K". Past "T" the
    // amount is written as a power of ten with a cut mantissa ("9.4e15").
    static std::string ScoreShow(float Score);
    void AddCoins();
};

}  // namespace orb
