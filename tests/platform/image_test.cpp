/*
 * Checks how an Image cuts its sprite into quads and triangles, and how sprite files and their
 * border table are read. One test compares BuildSlices with grids worked out by hand. The
 * SlicedImage tests build a single 400 x 200 image and judge its fill mesh by total area and by
 * the texel at each vertex, with PanelUv as a separate model of the right answer. The last two
 * tests point ORB_ASSETS at a temporary folder, so lookups by name go there until they put the
 * variable back.
 */
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/Assets.h"
#include "platform/PlatformTypes.h"
#include "platform/World.h"
#include "platform/render/GpuResources.h"
#include "platform/ui/Image.h"

namespace orb::test {
namespace {

// Sums half the cross product of each triangle's edges; (0,0), (400,0), (400,200) gives 400 * 200
// / 2 = 40000. The fabs makes winding irrelevant, and overlapping triangles count twice, so a mesh
// that covers a spot twice misses its expected area.
double Area(const std::vector<UIVertex>& t) {
    double a = 0;
    for (size_t k = 0; k + 2 < t.size(); k += 3) {
        Vec2 p = t[k].pos, q = t[k + 1].pos, r = t[k + 2].pos;
        a += std::fabs((q.x - p.x) * (r.y - p.y) - (r.x - p.x) * (q.y - p.y)) / 2;
    }
    return a;
}

// The slices of one rectangle form a grid: column edges xs with the sprite's u at each, row edges ys
// with v. Every cell of non-zero size is one quad, in row-major order.
struct SliceCase {
    const char* name;
    Rect rect;
    // The first value is the left border and the third the right, the other two belong to the
    // rows. In the uneven case 30 and 90 on a rect 60 wide shrink by 60/120 to 15 and 45.
    SpriteBorder border;
    Vec2 sprite;
    // Divides the border's size on screen but not its share of the sprite: 64 px at 2 per unit is
    // 32 units wide, and u still ends at 64/256 = 0.25.
    float pixelsPerUnit;
    float xs[4], us[4], ys[4], vs[4];
};

TEST(ImageSlices, CornersKeepTheirSizeEdgesStretchAndSmallRectsShrinkTheBorder) {
    // In the last case the left border takes all 256 px of the sprite and leaves none for the
    // right one, so the middle column stretches the texel line at u = 1 from x = 256 to 1000.
    const SliceCase cases[] = {
        {"panel, roomy", {10, 20, 400, 300}, {64, 64, 64, 64}, {256, 256}, 1,
         {10, 74, 346, 410}, {0, 0.25f, 0.75f, 1}, {20, 84, 256, 320}, {0, 0.25f, 0.75f, 1}},
        {"two sprite pixels per unit halve the border", {0, 0, 400, 300}, {64, 64, 64, 64}, {256, 256}, 2,
         {0, 32, 368, 400}, {0, 0.25f, 0.75f, 1}, {0, 32, 268, 300}, {0, 0.25f, 0.75f, 1}},
        // A pill whose borders meet in the middle row: that row is one texel line stretched.
        {"pill a little taller than its sprite", {0, 0, 640, 196}, {96, 92, 96, 92}, {600, 184}, 1,
         {0, 96, 544, 640}, {0, 0.16f, 0.84f, 1}, {0, 92, 104, 196}, {0, 0.5f, 0.5f, 1}},
        {"narrower than its borders: both shrink, no middle column", {0, 0, 100, 300}, {64, 64, 64, 64}, {256, 256}, 1,
         {0, 50, 50, 100}, {0, 0.25f, 0.75f, 1}, {0, 64, 236, 300}, {0, 0.25f, 0.75f, 1}},
        {"smaller than its borders both ways: four corners", {0, 0, 64, 32}, {64, 64, 64, 64}, {256, 256}, 1,
         {0, 32, 32, 64}, {0, 0.25f, 0.75f, 1}, {0, 16, 16, 32}, {0, 0.25f, 0.75f, 1}},
        {"uneven borders shrink in proportion", {0, 0, 60, 200}, {30, 0, 90, 0}, {200, 100}, 1,
         {0, 15, 15, 60}, {0, 0.15f, 0.55f, 1}, {0, 0, 200, 200}, {0, 0, 1, 1}},
        {"a border wider than the sprite is held to the sprite", {0, 0, 1000, 1000}, {300, 0, 300, 0}, {256, 256}, 1,
         {0, 256, 1000, 1000}, {0, 1, 1, 1}, {0, 0, 1000, 1000}, {0, 0, 1, 1}},
    };
    for (const SliceCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SliceQuad> q;
        Image::BuildSlices(c.rect, c.border, c.sprite, c.pixelsPerUnit, q);
        std::vector<SliceQuad> want;
        // The strict comparisons drop collapsed slices: xs of {0, 50, 50, 100} has no middle
        // column, so three full rows give 6 quads, not 9.
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i)
                if (c.xs[i + 1] > c.xs[i] && c.ys[j + 1] > c.ys[j])
                    want.push_back({{c.xs[i], c.ys[j], c.xs[i + 1] - c.xs[i], c.ys[j + 1] - c.ys[j]},
                                    {c.us[i], c.vs[j]},
                                    {c.us[i + 1], c.vs[j + 1]}});
        // Must stop the test on a mismatch, because the loop below indexes want by q's size.
        ASSERT_EQ(q.size(), want.size());
        for (size_t k = 0; k < q.size(); ++k) {
            SCOPED_TRACE(testing::Message() << "quad " << k);
            EXPECT_NEAR(q[k].rect.x, want[k].rect.x, 1e-3);
            EXPECT_NEAR(q[k].rect.y, want[k].rect.y, 1e-3);
            EXPECT_NEAR(q[k].rect.width, want[k].rect.width, 1e-3);
            EXPECT_NEAR(q[k].rect.height, want[k].rect.height, 1e-3);
            EXPECT_NEAR(q[k].uv0.x, want[k].uv0.x, 1e-3);
            EXPECT_NEAR(q[k].uv0.y, want[k].uv0.y, 1e-3);
            EXPECT_NEAR(q[k].uv1.x, want[k].uv1.x, 1e-3);
            EXPECT_NEAR(q[k].uv1.y, want[k].uv1.y, 1e-3);
        }
    }
    std::vector<SliceQuad> none;
    Image::BuildSlices({0, 0, 0, 100}, {10, 10, 10, 10}, {64, 64}, 1, none);
    EXPECT_TRUE(none.empty());
    Image::BuildSlices({0, 0, 100, 100}, {10, 10, 10, 10}, {0, 0}, 1, none);  // no picture
    EXPECT_TRUE(none.empty());
}

class SlicedImage : public testing::Test {
protected:
    void SetUp() override {
        World::Get().Clear();
        RegisterPlatformTypes();
        GameObject* g = World::Get().CreateObject("Img", nullptr, true);
        // static_cast checks nothing at run time, so this relies on the object created above
        // having a RectTransform.
        static_cast<RectTransform*>(g->transform())->sizeDelta = {400, 200};
        img = g->AddComponent<Image>();
        img->sprite.name = "panel";
        img->type = ImageType::Sliced;
    }
    void TearDown() override { World::Get().Clear(); }
    Image* img = nullptr;
};

// Where the sliced panel (64 px borders) takes each point of its 400 x 200 rect: linear within each
// slice, the border's share of the sprite at the slice edges.
Vec2 PanelUv(Vec2 p) {
    int w = 0, h = 0;
    // EXPECT rather than ASSERT, since ASSERT can only be used in a function returning void.
    EXPECT_TRUE(Image::SpriteSize(Sprite{"panel"}, w, h));
    // Maps one axis, with b as both the border's units on the rect and its pixels in the sprite,
    // so it holds only at one pixel per unit. Neighbouring branches agree at the slice edges.
    // Halfway along 400 the last branch gives edge + 136/272 * (1 - 2 * edge) = 0.5, whatever the
    // sprite's width. It needs b above 0 and len above 2 * b.
    auto piece = [](float t, float len, float b, float spritePx) {
        const float edge = b / spritePx;
        if (t <= b) return t / b * edge;
        if (t >= len - b) return 1 - edge + (t - (len - b)) / b * edge;
        return edge + (t - b) / (len - 2 * b) * (1 - 2 * edge);
    };
    return {piece(p.x, 400, 64, float(w)), piece(p.y, 200, 64, float(h))};
}

TEST_F(SlicedImage, FillsCutTheSlicedPictureAndEveryPointKeepsItsSlicedTexel) {
    // PanelUv has these 64s written into it, so a changed border in the shipped table should show
    // here first.
    EXPECT_EQ(Image::SpriteBorderOf(img->sprite), (SpriteBorder{64, 64, 64, 64}));
    struct Fill {
        FillMethod method;
        int origin;
        float amount;
        double area;
    };
    // Each area is the amount times 400 * 200. A fill of 0.1 is 40 units wide and so ends inside
    // the 64-unit border, which makes the cut go through corner slices.
    const Fill fills[] = {
        {FillMethod::Horizontal, 0, 1, 80000},    {FillMethod::Horizontal, 0, 0.1f, 8000},
        {FillMethod::Horizontal, 1, 0.5f, 40000}, {FillMethod::Vertical, 0, 0.3f, 24000},
        {FillMethod::Radial360, 2, 0.25f, 20000}, {FillMethod::Radial360, 0, 0.5f, 40000},
        {FillMethod::Horizontal, 0, 0, 0},
    };
    for (const Fill& f : fills) {
        SCOPED_TRACE(testing::Message() << "method " << int(f.method) << " origin " << f.origin << " fill " << f.amount);
        img->fillMethod = f.method;
        img->fillOrigin = f.origin;
        img->fillAmount = f.amount;
        std::vector<UIVertex> t;
        img->BuildFillMesh(t);
        EXPECT_NEAR(Area(t), f.area, 1);
        // Area alone would accept a picture squeezed into the filled part. With half the width
        // filled, a vertex at x = 200 must still have u = 0.5, not 1.
        for (const UIVertex& v : t) {
            const Vec2 want = PanelUv(v.pos);
            EXPECT_NEAR(v.uv.x, want.x, 1e-3) << "at " << v.pos.x << "," << v.pos.y;
            EXPECT_NEAR(v.uv.y, want.y, 1e-3) << "at " << v.pos.x << "," << v.pos.y;
        }
    }
}

TEST_F(SlicedImage, OwnBorderWinsAndWithoutAnyBorderItDrawsSimple) {
    std::vector<UIVertex> t;
    // Its own border replaces the sprite's.
    img->border = {40, 0, 40, 0};
    EXPECT_EQ(img->SliceBorder(), img->border);
    img->BuildFillMesh(t);
    ASSERT_FALSE(t.empty());
    int w = 0, h = 0;
    ASSERT_TRUE(Image::SpriteSize(img->sprite, w, h));
    // The left slice edge now lies at 40 instead of 64, and its u is the image's own 40 px over
    // the sprite's width.
    for (const UIVertex& v : t) {
        if (std::fabs(v.pos.x - 40) < 1e-3) {
            EXPECT_NEAR(v.uv.x, 40.0f / float(w), 1e-3);
        }
    }
    // Simple images ignore borders; a sliced sprite with none (the coin) draws as a simple one.
    for (auto [type, sprite] : {std::pair{ImageType::Simple, "panel"}, std::pair{ImageType::Sliced, "coin"}}) {
        img->type = type;
        img->sprite.name = sprite;
        // Must be emptied for the coin pass: the {40, 0, 40, 0} from above would win over the
        // sprite's missing border and slice it.
        img->border = {};
        img->BuildFillMesh(t);
        // Six vertices are the two triangles of one quad. As t still holds the previous mesh, this
        // also requires BuildFillMesh to replace the contents, not append.
        ASSERT_EQ(t.size(), 6u);
        for (const UIVertex& v : t) {
            EXPECT_NEAR(v.uv.x, v.pos.x / 400, 1e-4);
            EXPECT_NEAR(v.uv.y, v.pos.y / 200, 1e-4);
        }
    }
}

TEST(SpriteBorders, BadBorderValuesAreErrorsWithTheirPathAndABadTableIsIgnored) {
    std::vector<std::string> errors;
    ReadCtx c;
    c.file = "scene.json";
    c.errors = &errors;
    c.path = {"objects", "3", "components", "Image", "border"};
    SpriteBorder b;
    Codec<SpriteBorder>::Read(Json::array({1, 2}), b, c);
    Codec<SpriteBorder>::Read(Json::array({1, -2, 3, 4}), b, c);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("scene.json: /objects/3/components/Image/border"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("0 or more"), std::string::npos) << errors[1];
    // The second array starts with a valid 1, so a failed read must not leave the values it got
    // through before the bad one.
    EXPECT_TRUE(b.empty());
    Codec<SpriteBorder>::Read(Json::array({1, 2, 3, 4}), b, c);
    EXPECT_EQ(b, (SpriteBorder{1, 2, 3, 4}));

    // A table that does not parse takes every border away (sliced images then draw simple) and says so
    // once; it never half-applies.
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("orb_borders_" + std::to_string(::getpid()));
    fs::create_directories(dir / "sprites");
    // The unnamed stream closes at the end of this statement, so the table is fully on disk before
    // the first lookup.
    std::ofstream(dir / "sprites" / "borders.json") << R"({"panel": [64, 64, 64, 64], "popup": "wide"})";
    // Copied into a string because the pointer getenv returns may not survive the setenv below.
    const std::string before = std::getenv("ORB_ASSETS") ? std::getenv("ORB_ASSETS") : "";
    ::setenv("ORB_ASSETS", dir.string().c_str(), 1);
    testing::internal::CaptureStderr();
    // The panel entry is well formed, yet it must be dropped together with the bad popup entry.
    EXPECT_TRUE(Image::SpriteBorderOf(Sprite{"panel"}).empty());
    EXPECT_TRUE(Image::SpriteBorderOf(Sprite{"popup"}).empty());
    const std::string err = testing::internal::GetCapturedStderr();
    if (before.empty()) ::unsetenv("ORB_ASSETS");
    else ::setenv("ORB_ASSETS", before.c_str(), 1);
    EXPECT_NE(err.find("borders.json: /popup"), std::string::npos) << err;
    // Searches again from one past the first hit, so a second report, such as one per lookup,
    // fails the test.
    EXPECT_EQ(err.find("borders.json", err.find("borders.json") + 1), std::string::npos) << err;
    fs::remove_all(dir);
}

// Sprites and their border table are shipped files: a pipe under one's name (opened as a stream, it
// waits for a writer that never comes) is refused at once, by the size the layout asks for, the
// picture the renderer loads and the table alike, while a real sprite, also through a link, still reads.
TEST(SpriteFiles, APipeUnderASpritesNameIsRefusedWithoutWaiting) {
    namespace fs = std::filesystem;
    // Path and size must be taken before ORB_ASSETS changes, while the name still leads to the
    // real sprite.
    const fs::path shipped = AssetPath("sprites/panel.png");
    int shippedW = 0, shippedH = 0;
    ASSERT_TRUE(Image::SpriteSize(Sprite{"panel"}, shippedW, shippedH)) << shipped;
    const fs::path dir = fs::temp_directory_path() / ("orb_sprite_pipes_" + std::to_string(::getpid()));
    fs::create_directories(dir / "sprites");
    ASSERT_EQ(::mkfifo((dir / "sprites" / "pipe.png").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "sprites" / "borders.json").c_str(), 0600), 0);
    fs::copy_file(shipped, dir / "sprites" / "copy.png");
    fs::create_symlink(dir / "sprites" / "copy.png", dir / "sprites" / "linked.png");
    const std::string before = std::getenv("ORB_ASSETS") ? std::getenv("ORB_ASSETS") : "";
    ::setenv("ORB_ASSETS", dir.string().c_str(), 1);
    struct Case {
        const char* name;
        bool reads;
    };
    for (const Case c : {Case{"pipe", false}, Case{"copy", true}, Case{"linked", true}}) {
        SCOPED_TRACE(c.name);
        int w = 0, h = 0;
        EXPECT_EQ(Image::SpriteSize(Sprite{c.name}, w, h), c.reads);
        EXPECT_EQ(w, c.reads ? shippedW : 0);
        std::vector<uint8_t> rgba;
        int pw = 0, ph = 0;
        EXPECT_EQ(gpu::LoadPng(AssetPath(std::string("sprites/") + c.name + ".png"), rgba, pw, ph), c.reads);
        // Four bytes per pixel; a refused file must leave the buffer empty.
        EXPECT_EQ(rgba.size(), c.reads ? size_t(shippedW) * shippedH * 4 : 0u);
    }
    EXPECT_TRUE(Image::SpriteBorderOf(Sprite{"panel"}).empty());
    if (before.empty()) ::unsetenv("ORB_ASSETS");
    else ::setenv("ORB_ASSETS", before.c_str(), 1);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orb::test
