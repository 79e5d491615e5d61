#pragma once
// The root of a UI tree. A root canvas (no canvas above it) scales with the screen: its size in
// canvas units is the screen size divided by the scale factor, where the scale factor blends the
// width ratio and the height ratio to the reference resolution on a log scale
// (matchWidthOrHeight 0 = match width, 1 = match height). The UI system drives the root canvas's
// RectTransform each frame: the canvas fills the screen, whatever its own fields say.
#include "platform/Component.h"
#include "platform/GameObject.h"  // GetComponent<T> of components is defined there
#include "platform/Math.h"

namespace orb {

class RectTransform;

class Canvas : public Component {
    ORB_COMPONENT(Canvas)
public:
    Vec2 referenceResolution{1080, 2340};
    float matchWidthOrHeight = 0;  // portrait phones vary in height; matching width keeps the layout's columns
    int sortingOrder = 0;          // higher draws on top and takes taps first

    // Screen pixels per canvas unit.
    float scaleFactor() const;
    // Canvas size in canvas units.
    Vec2 canvasSize() const;
    bool isRootCanvas() const;
    Canvas* rootCanvas();
    // Positions the root canvas's rectangle over the screen (the UI system calls it each frame).
    void Drive();

    void Awake() override;

private:
    float RootScaleFactor() const;  // scaleFactor() of a root canvas
};

}  // namespace orb
