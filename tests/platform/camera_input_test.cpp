/*
 * Checks that the camera's screen and world mappings agree with each other and with the render
 * matrices, and that mouse, finger and scripted input become one pointer state per frame. The
 * camera tests send pixels out along rays and bring points back, for several screen shapes. The
 * input tests feed hand-made SDL events to a WindowPointer, or call the script hook, then step a
 * frame and compare a snapshot of Input. That frame step is essential, because queued input shows
 * up in Input when the next frame starts. Screen size and Input are shared by all tests, so the
 * fixture resets them.
 */
#include <SDL.h>

#include "platform/Camera.h"
#include "platform/Input.h"
#include "platform/Screen.h"
#include "platform/ScriptHooks.h"
#include "platform/render/Window.h"
#include "support/EngineFixture.h"

namespace orb::test {
namespace {

class CameraInputTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // The pointer hook used by the last test must be in place first, and the reset then drops
        // any press or position left over.
        Input::Install();
        Input::Reset();
    }
    void TearDown() override {
        // The size is global and a failed ASSERT leaves a test early, so it is put back here. The
        // main camera test counts on 1080 x 2340 for its expected centre.
        Screen::width = 1080;
        Screen::height = 2340;
        Input::Reset();
        EngineFixture::TearDown();
    }
    static Camera* MakeCamera(Vec3 pos, Vec3 euler, const std::string& tag = "") {
        GameObject* g = World::Get().CreateObject("cam");
        g->tag = tag;
        g->transform()->SetPosition(pos);
        g->transform()->SetEulerAngles(euler);
        return g->AddComponent<Camera>();
    }
};

// Takes away the part of the offset that runs along the ray and measures what is left. With the
// origin at zero, direction (0,0,2) and point (3,0,5), the unit direction gives a dot product of
// 5, leaving (3,0,0) and a distance of 3. The direction must be normalised or the part removed
// would be too large.
float DistanceToRay(const Ray& r, Vec3 p) {
    Vec3 d = r.direction.Normalized();
    Vec3 v = p - r.origin;
    return (v - d * Vec3::Dot(v, d)).Length();
}

TEST_F(CameraInputTest, ScreenRaysAndWorldPointsRoundTripOnPortraitAndLandscape) {
    struct Case {
        const char* what;
        int w, h;
        bool ortho;
    };
    const Case cases[] = {
        {"portrait", 1080, 2340, false},
        {"landscape", 2340, 1080, false},
        {"portrait orthographic", 1080, 2340, true},
    };
    // Looking down at the board from above and behind, as the game's camera does.
    Camera* cam = MakeCamera({0.5f, 9, -6}, {55, 10, 0});
    cam->fieldOfView = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen::width = c.w;
        Screen::height = c.h;
        cam->orthographic = c.ortho;
        // Includes the exact corners and the centre, where a mapping that is off by a pixel,
        // flipped or wrongly scaled shows most clearly.
        const Vec2 pixels[] = {{0, 0}, {float(c.w) / 2, float(c.h) / 2}, {float(c.w), float(c.h)}, {100, float(c.h) - 300}, {float(c.w) - 1, 7}};
        for (Vec2 px : pixels) {
            Ray r = cam->ScreenPointToRay(px);
            EXPECT_NEAR(r.direction.Length(), 1, 1e-5f);
            // Each depth along the ray must land on the starting pixel, which ties the two
            // mappings together beyond a single plane.
            for (float d : {1.0f, 10.0f, 40.0f}) {
                auto back = cam->WorldToScreenPoint(r.GetPoint(d));
                ASSERT_TRUE(back.has_value());
                EXPECT_NEAR(back->x, px.x, 0.05f);
                EXPECT_NEAR(back->y, px.y, 0.05f);
            }
        }
        // The screen's centre looks straight ahead; the top of the screen is up in the world.
        Ray centre = cam->ScreenPointToRay({float(c.w) / 2, float(c.h) / 2});
        Vec3 fwd = cam->transform()->forward();
        EXPECT_NEAR(Vec3::Dot(centre.direction, fwd), 1, 1e-5f);
        // Pixel y is 0 at the top and grows downwards, so this is the middle of the top edge.
        Ray top = cam->ScreenPointToRay({float(c.w) / 2, 0});
        Ray right = cam->ScreenPointToRay({float(c.w), float(c.h) / 2});
        // Points are compared instead of directions because orthographic rays are parallel and
        // differ only in where they start.
        EXPECT_GT(Vec3::Dot(top.GetPoint(10) - centre.GetPoint(10), cam->transform()->up()), 0);
        EXPECT_GT(Vec3::Dot(right.GetPoint(10) - centre.GetPoint(10), cam->transform()->right()), 0);
        // Angles from the forward axis mean something in perspective alone; in the orthographic
        // view they would all be zero.
        if (!c.ortho) {
            // fieldOfView is vertical; the horizontal extent follows the screen's shape.
            const float t = std::tan(25 * kDeg2Rad);
            EXPECT_NEAR(std::acos(Vec3::Dot(top.direction, fwd)), 25 * kDeg2Rad, 1e-4f);
            // Half the vertical view is 25 degrees, with a tangent of 0.466. Portrait scales it by
            // 1080 / 2340, giving about 12 degrees to the side; landscape scales it by 2340 /
            // 1080, giving about 45.
            EXPECT_NEAR(std::acos(Vec3::Dot(right.direction, fwd)), std::atan(t * float(c.w) / float(c.h)), 1e-4f);
        }

        // World points on the board come back onto the ray through their own pixel.
        for (Vec3 p : {Vec3{0, -0.35f, 0}, Vec3{3.4f, -0.35f, 4.4f}, Vec3{-3.4f, -0.35f, -4.4f}}) {
            auto px = cam->WorldToScreenPoint(p);
            ASSERT_TRUE(px.has_value());
            EXPECT_LT(DistanceToRay(cam->ScreenPointToRay(*px), p), 1e-3f);
            // The renderer's matrices put the point at the same pixel.
            Vec3 ndc = (cam->ProjectionMatrix(cam->aspect()) * cam->ViewMatrix()).MultiplyPoint(p);
            // Normalised coordinates run from -1 to 1, so x = 0 lands on half the width. Here y
            // points up while pixels count down, hence 1 - y: the top edge, y = 1, becomes pixel
            // 0.
            EXPECT_NEAR((ndc.x + 1) * 0.5f * float(c.w), px->x, 0.05f);
            EXPECT_NEAR((1 - ndc.y) * 0.5f * float(c.h), px->y, 0.05f);
            // Strictly between -1 and 1 in depth means the point lies between the near and far
            // planes and would not be clipped.
            EXPECT_GT(ndc.z, -1);
            EXPECT_LT(ndc.z, 1);
        }
        // Behind the camera there is no screen point.
        EXPECT_FALSE(cam->WorldToScreenPoint(cam->transform()->position() - fwd * 2).has_value());
    }
}

TEST_F(CameraInputTest, MainCameraPrefersTheTaggedActiveOne) {
    EXPECT_EQ(Camera::main(), nullptr);
    // An untagged camera serves as the fallback. Being created first does not let it win over the
    // tagged one.
    Camera* first = MakeCamera({}, {});
    Camera* tagged = MakeCamera({}, {}, "MainCamera");
    EXPECT_EQ(Camera::main(), tagged);
    tagged->gameObject()->SetActive(false);
    EXPECT_EQ(Camera::main(), first);
    tagged->gameObject()->SetActive(true);
    // Hiding the object and switching off the component are separate ways to take a camera out, so
    // both are tried, with the object shown again in between.
    tagged->SetEnabled(false);
    EXPECT_EQ(Camera::main(), first);
    // The script hooks project through it.
    ASSERT_TRUE(ScriptHooks::worldToScreen);
    auto px = ScriptHooks::worldToScreen({0, 0, 5});
    ASSERT_TRUE(px.has_value());
    // The camera sits at the origin looking along +z, so a point straight ahead falls on the
    // centre: 1080 / 2 = 540 and 2340 / 2 = 1170.
    EXPECT_NEAR(px->x, 540, 1e-3f);
    EXPECT_NEAR(px->y, 1170, 1e-3f);
    GameObject* target = World::Get().CreateObject("t");
    target->transform()->SetPosition({0, 0, 5});
    ASSERT_TRUE(ScriptHooks::objectPoint);
    auto op = ScriptHooks::objectPoint(target);
    ASSERT_TRUE(op.has_value());
    EXPECT_NEAR(op->x, 540, 1e-3f);
}

// Passing SDL_TOUCH_MOUSEID as the last argument marks the event as one SDL made from a touch. The
// default of 0 stands for a real mouse.
SDL_Event MouseButton(bool down, int x, int y, uint8_t button = SDL_BUTTON_LEFT, uint32_t which = 0) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    return e;
}
SDL_Event MouseMove(int x, int y, uint32_t which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    e.motion.which = which;
    return e;
}
// Positions are fractions of the window from 0 to 1, not points as in the mouse events, and the id
// is what tells one finger from another.
SDL_Event Finger(uint32_t type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

// What one frame sees of the left button and pointer. Down and up belong to the frame of the
// change; held is the state once the frame's events are applied. Positions are compared exactly.
struct PointerState {
    bool down, held, up;
    Vec2 pos;
    bool operator==(const PointerState&) const = default;
};
// Lets the test library print both states in readable form when they differ.
std::ostream& operator<<(std::ostream& o, const PointerState& s) {
    return o << "{down " << s.down << " held " << s.held << " up " << s.up << " at " << s.pos.x << "," << s.pos.y << "}";
}
PointerState Now() {
    return {Input::GetMouseButtonDown(0), Input::GetMouseButton(0), Input::GetMouseButtonUp(0), Input::mousePosition()};
}

TEST_F(CameraInputTest, MousePressHoldReleaseThroughTheWindowMapping) {
    // A letterboxed window: canvas = (window - bar) * 2.
    WindowPointer pointer([](Vec2 w) { return Vec2{(w.x - 100) * 2, w.y * 2}; }, [] { return Vec2{500, 1000}; });
    // The mapping gives ((150 - 100) * 2, 40 * 2) = (100, 80), which appears after the next frame.
    pointer.Handle(MouseMove(150, 40));
    EXPECT_EQ(Now(), (PointerState{false, false, false, {0, 0}}));  // nothing until the frame starts
    Frames(1);
    EXPECT_EQ(Now(), (PointerState{false, false, false, {100, 80}}));
    pointer.Handle(MouseButton(true, 200, 50));
    Frames(1);
    EXPECT_EQ(Now(), (PointerState{true, true, false, {200, 100}}));
    Frames(1);
    // Down lasts a single frame, while held stays until the release.
    EXPECT_EQ(Now(), (PointerState{false, true, false, {200, 100}}));
    pointer.Handle(MouseButton(true, 200, 50, SDL_BUTTON_RIGHT));  // other buttons are separate
    // A release carries its own position: (210, 60) maps to (220, 120), so the pointer moves there
    // even without a motion event.
    pointer.Handle(MouseButton(false, 210, 60));
    Frames(1);
    EXPECT_EQ(Now(), (PointerState{false, false, true, {220, 120}}));
    EXPECT_TRUE(Input::GetMouseButtonDown(1));
    // Press and release within one frame: both count, and it is not held afterwards.
    pointer.Handle(MouseButton(true, 300, 10));
    pointer.Handle(MouseButton(false, 300, 10));
    Frames(1);
    EXPECT_EQ(Now(), (PointerState{true, false, true, {400, 20}}));
    Frames(1);
    EXPECT_EQ(Now(), (PointerState{false, false, false, {400, 20}}));
    // Mouse events SDL makes up from touches are left to the finger events.
    pointer.Handle(MouseButton(true, 300, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID));
    // Had this been taken, the pointer would have jumped to (800, 1000). It stays at the last real
    // mouse position instead.
    pointer.Handle(MouseMove(500, 500, SDL_TOUCH_MOUSEID));
    Frames(1);
    EXPECT_EQ(Now(), (PointerState{false, false, false, {400, 20}}));
}

TEST_F(CameraInputTest, FirstFingerIsThePointerAndLaterFingersAreIgnored) {
    // Fingers come normalised to the window, here 500 x 1000 points shown at twice that in the canvas.
    WindowPointer pointer([](Vec2 w) { return w * 2.0f; }, [] { return Vec2{500, 1000}; });
    // The fractions are first scaled by the window size, then mapped to the canvas: (0.5, 0.25)
    // becomes (250, 250) in the window and (500, 500) in the canvas.
    pointer.Handle(Finger(SDL_FINGERDOWN, 7, 0.5f, 0.25f));
    Frames(1);
    EXPECT_EQ(Now(), (PointerState{true, true, false, {500, 500}}));
    pointer.Handle(Finger(SDL_FINGERDOWN, 8, 0.9f, 0.9f));  // a second finger
    pointer.Handle(Finger(SDL_FINGERMOTION, 8, 0.8f, 0.8f));
    // The first finger moves after the second did, yet its position is the one reported: (0.5,
    // 0.5) becomes (500, 1000).
    pointer.Handle(Finger(SDL_FINGERMOTION, 7, 0.5f, 0.5f));
    Frames(1);
    EXPECT_EQ(Now(), (PointerState{false, true, false, {500, 1000}}));
    // Lifting the ignored finger must not release the pointer, which the first finger still holds.
    pointer.Handle(Finger(SDL_FINGERUP, 8, 0.8f, 0.8f));
    Frames(1);
    EXPECT_EQ(Now(), (PointerState{false, true, false, {500, 1000}}));
    // The finger's last position counts as well: (0.1, 0.5) is (50, 500) in the window, so the
    // release is seen at (100, 1000).
    pointer.Handle(Finger(SDL_FINGERUP, 7, 0.1f, 0.5f));
    Frames(1);
    EXPECT_EQ(Now(), (PointerState{false, false, true, {100, 1000}}));
    // With the first finger lifted, the next finger down is the pointer.
    pointer.Handle(Finger(SDL_FINGERDOWN, 9, 0.2f, 0.2f));
    // A new id is accepted once the tracked one is gone. Down and up within one frame give both
    // flags with held false, as for the mouse.
    pointer.Handle(Finger(SDL_FINGERUP, 9, 0.2f, 0.2f));
    Frames(1);
    EXPECT_EQ(Now(), (PointerState{true, false, true, {200, 400}}));
}

TEST_F(CameraInputTest, ScriptedPointerGoesThroughTheHook) {
    ASSERT_TRUE(ScriptHooks::pointer);
    // Positions from the hook are used as canvas pixels with no window mapping, so (10, 20) comes
    // out unchanged.
    ScriptHooks::pointer({10, 20}, PointerAction::Press);
    Frames(1);
    EXPECT_EQ(Now(), (PointerState{true, true, false, {10, 20}}));
    ScriptHooks::pointer({30, 40}, PointerAction::Move);
    Frames(1);
    EXPECT_EQ(Now(), (PointerState{false, true, false, {30, 40}}));
    ScriptHooks::pointer({30, 40}, PointerAction::Release);
    ScriptHooks::pointer({50, 60}, PointerAction::Press);  // a tap's second press in the same frame
    Frames(1);
    // Release then press in one frame sets all three flags, because the button ends the frame
    // pressed. Press then release, in the tests above, ends with held false; the order decides.
    EXPECT_EQ(Now(), (PointerState{true, true, true, {50, 60}}));
}

}  // namespace
}  // namespace orb::test
