/*
 * Writes the game manager's money total into the text label beside it, shortened by ScoreShow.
 * Amounts below 900 print as they are, larger ones climb through the suffixes, and what outgrows
 * the last suffix goes to the power-of-ten form.
 */
#include "menus/CoinsKeeper.h"

#include <cmath>
#include <cstdio>

#include "core/GameManager.h"
#include "platform/ui/Text.h"

namespace orb {

ORB_IMPLEMENT_COMPONENT(CoinsKeeper, Component)

void CoinsKeeper::Reflect(TypeBuilder<CoinsKeeper>& t) {
    t.Field("coinsText", &CoinsKeeper::coinsText);
    t.Method("AddCoins", &CoinsKeeper::AddCoins);
}

void CoinsKeeper::Start() { coinsText = GetComponent<Text>(); }

void CoinsKeeper::Update() {
    if (coinsText && GameManager::i) coinsText->text = ScoreShow(GameManager::i->totalMoney);
}

void CoinsKeeper::AddCoins() {}

namespace {

constexpr const char* kSuffix[] = {"", "K", "M", "B", "T"};
// Index of the last suffix, so steps never runs past kSuffix.
constexpr int kSteps = 4;

std::string Plain(float v) {
    char buf[64];
    // Whole amounts without a decimal, others with one; always '.', as the store pages show money.
    if (v == std::floor(v)) std::snprintf(buf, sizeof buf, "%.0f", static_cast<double>(v));
    else std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(v));
    return buf;
}

// Amounts too large for "T": d.de<exponent>, the mantissa cut like the steps are.
std::string Scientific(float original) {
    const double v = original;
    int exponent = static_cast<int>(std::floor(std::log10(v)));
    double mantissa = v / std::pow(10.0, exponent);
    if (mantissa >= 10) { mantissa /= 10; ++exponent; }  // log10 rounding at exact powers
    if (mantissa < 1) { mantissa *= 10; --exponent; }
    // Cut to one decimal: 9.45e15 has mantissa 9.45 and gives "9.4e15".
    const double cut = std::floor(mantissa * 10) / 10;
    char buf[64];
    if (cut == std::floor(cut)) std::snprintf(buf, sizeof buf, "%.0fe%d", cut, exponent);
    else std::snprintf(buf, sizeof buf, "%.1fe%d", cut, exponent);
    return buf;
}

}  // namespace

std::string CoinsKeeper::ScoreShow(float Score) {
    if (std::isnan(Score)) return "0";
    if (std::isinf(Score)) return Score > 0 ? "\xE2\x88\x9E" : "-\xE2\x88\x9E";  // ∞
    // Kept because the loop cuts digits that Scientific still needs.
    const float original = Score;
    int steps = 0;
    // Steps at 900, not 1000: 15590 becomes 15.5 with "K", while 950000 becomes 950, steps again
    // and ends as "0.9M". Negative amounts skip the loop and print in full.
    while (Score >= 900 && steps < kSteps) {
        ++steps;
        Score = std::floor(Score / 100.0f) / 10.0f;
    }
    if (Score >= 900) return Scientific(original);
    return Plain(Score) + kSuffix[steps];
}

}  // namespace orb
