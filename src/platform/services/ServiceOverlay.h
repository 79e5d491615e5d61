#pragma once
// Internal to the desktop service stand-ins: the UI they put on screen (advert placeholders, the
// leaderboard view). Built from the engine's own UI components and kept across scene reloads.
#include <functional>
#include <string>

#include "platform/Math.h"

namespace orb {

class GameObject;
class Image;
class Text;
class Transform;

namespace ServiceOverlay {
// A root canvas above the game's UI, marked to survive reloads.
GameObject* MakeCanvas(const std::string& name, int sortingOrder);
// A coloured rectangle between two anchors (fractions of the parent, y up), with optional tap handler.
GameObject* Panel(Transform* parent, const std::string& name, Vec2 anchorMin, Vec2 anchorMax, Color color,
                  std::function<void()> onTap = {});
Text* Label(Transform* parent, const std::string& text, float fontSize, Color color, Vec2 anchorMin = {0, 0},
            Vec2 anchorMax = {1, 1});
// A sprite between two anchors, sliced when the sprite has a border; takes no taps unless given a
// handler.
Image* Picture(Transform* parent, const std::string& name, const std::string& sprite, Vec2 anchorMin, Vec2 anchorMax,
               std::function<void()> onTap = {});
// Gives an object a fixed size (canvas units) centred at a point of its parent (fractions, y up),
// moved by offset (canvas units, y up).
void Place(GameObject* g, Vec2 anchor, Vec2 size, Vec2 offset = {});
// A short line at the bottom of the screen, above the game's UI and the banner: up for `seconds` of
// game time, then it fades for 0.3 s and goes. A newer notice replaces one still up. The root is
// named "Notice" and its text is the strip's Label.
inline constexpr Color kNoticeBack{0.05f, 0.07f, 0.16f, 0.92f};
inline constexpr Color kNoticeInk{1, 1, 1, 1};
GameObject* Notice(const std::string& text, float seconds, Color back = kNoticeBack, Color ink = kNoticeInk);
}  // namespace ServiceOverlay

}  // namespace orb
