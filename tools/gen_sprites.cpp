// Draws every UI sprite of the game as RGBA PNGs from anti-aliased signed-distance shapes.
//   gen_sprites [OUT_DIR] [--sheet SHEET.png] [--icons ICON_DIR]     (default OUT_DIR: assets/sprites)
// --sheet also writes all sprites, scaled into a grid on a grey checkerboard, for eyeballing.
// --icons also writes the application icon (the logo) at the desktop's usual sizes, icon_<N>.png.
// Beside the pictures it writes borders.json: for each sprite the game draws sliced (panels, pop-ups,
// buttons, bars), the sprite pixels kept unstretched at each side, {"name": [left, top, right, bottom]}.
// Output is byte-identical between runs: the only randomness is a fixed-seed generator.

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

struct V2 {
    double x = 0, y = 0;
};
V2 operator+(V2 a, V2 b) { return {a.x + b.x, a.y + b.y}; }
V2 operator-(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
V2 operator*(V2 a, double k) { return {a.x * k, a.y * k}; }
V2 operator/(V2 a, double k) { return {a.x / k, a.y / k}; }
double dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }
double len(V2 a) { return std::sqrt(dot(a, a)); }
// Since y points down in these images, a positive angle turns clockwise on screen: {0, -1},
// straight up, turned by deg(45) becomes about {0.71, -0.71}, up and to the right.
V2 rot(V2 p, double ang) {
    const double c = std::cos(ang), s = std::sin(ang);
    return {c * p.x - s * p.y, s * p.x + c * p.y};
}
double deg(double d) { return d * kPi / 180.0; }

// splitmix64, so scattered decorations land in the same place on every machine.
class Rng {
public:
    // The same seed gives the same sequence, so each picture that scatters decorations makes its
    // own generator and does not depend on which pictures were drawn before it.
    explicit Rng(uint64_t seed) : state_(seed) {}
    double uniform() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        // The top 53 bits fill a double's mantissa exactly. Dividing by 2^53 gives a value from 0
        // up to but not including 1.
        return double(z >> 11) * (1.0 / 9007199254740992.0);
    }
    // Takes one draw from the sequence, so adding, removing or reordering calls shifts the values
    // that later calls get.
    double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }

private:
    uint64_t state_;
};

// ---------------------------------------------------------------------------------------------
// Colour and paint

struct Col {
    double r = 0, g = 0, b = 0, a = 1;
};
// Unpacks 0xRRGGBB and scales each byte by 255: 0xFF6B5B gives r = 1.0, g = 107/255, about 0.42,
// and b = 91/255, about 0.36. Being constexpr, it lets the palette be built at compile time.
constexpr Col hex(uint32_t rgb, double a = 1.0) {
    return {((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, a};
}
Col mix(Col a, Col b, double t) {
    // The clamp lets gradients pass a t outside 0 to 1: beyond either stop the end colour simply
    // continues.
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
// Replaces the alpha rather than scaling it, so whatever alpha the colour carried is lost.
Col withAlpha(Col c, double a) { return {c.r, c.g, c.b, a}; }

namespace pal {
constexpr Col navy = hex(0x1B2340);
constexpr Col navyDeep = hex(0x11172E);
constexpr Col navyLight = hex(0x2A3562);
constexpr Col navyRim = hex(0x3B4A82);
constexpr Col coral = hex(0xFF6B5B);
constexpr Col coralDark = hex(0xC9483C);
constexpr Col coralDeep = hex(0x9E3328);
constexpr Col orange = hex(0xFF9A3C);
constexpr Col teal = hex(0x22B8A7);
constexpr Col tealDark = hex(0x158578);
constexpr Col mint = hex(0x7FE8C8);
constexpr Col gold = hex(0xFFC83D);
constexpr Col goldDark = hex(0xD98E16);
constexpr Col goldLight = hex(0xFFE79A);
constexpr Col white = hex(0xFFFFFF);
constexpr Col silver = hex(0xDDE3F0);
constexpr Col shadow = hex(0x080C1C);
}  // namespace pal

using Paint = std::function<Col(V2)>;
Paint solid(Col c) {
    return [c](V2) { return c; };
}
// Projects p onto the line from p0 to p1, giving t = 0 at p0 and 1 at p1, and leaves clamping to
// mix. The two points must differ, as their squared distance is the divisor. With vgrad from y 14
// to 146, a pixel at y 80 gets 66 / 132 = 0.5.
Paint linear(Col c0, Col c1, V2 p0, V2 p1) {
    const V2 d = p1 - p0;
    const double dd = dot(d, d);
    return [=](V2 p) { return mix(c0, c1, dot(p - p0, d) / dd); };
}
Paint vgrad(Col top, Col bottom, double y0, double y1) { return linear(top, bottom, {0, y0}, {0, y1}); }
// Three-stop radial gradient: lit spot, body, shaded edge.
Paint radial(V2 c, double r, Col c0, Col c1, Col c2) {
    return [=](V2 p) {
        // The middle colour sits at half the radius and the last one at the full radius. Further
        // out, mix holds the last colour.
        const double t = len(p - c) / r;
        return t < 0.5 ? mix(c0, c1, t * 2) : mix(c1, c2, (t - 0.5) * 2);
    };
}

// ---------------------------------------------------------------------------------------------
// Signed distance shapes, in pixels; negative inside.

using Sdf = std::function<double(V2)>;

Sdf circle(V2 c, double r) {
    return [=](V2 p) { return len(p - c) - r; };
}
// `half` is the full half-extent, rounding included, so changing r never changes the outer size.
// An r equal to the shorter half-extent turns the box into a pill, as most of the buttons and bars
// do.
Sdf rbox(V2 c, V2 half, double r) {
    return [=](V2 p) {
        // Taking absolute values folds the four corners into one, and q is measured from the
        // centre of that corner's circle. For half {36, 24} and r 24, a point 36 px right of the
        // centre gives q = {24, 0}, so the result is 24 + 0 - 24 = 0, on the outline.
        const V2 q{std::fabs(p.x - c.x) - half.x + r, std::fabs(p.y - c.y) - half.y + r};
        const V2 o{std::max(q.x, 0.0), std::max(q.y, 0.0)};
        return len(o) + std::min(std::max(q.x, q.y), 0.0) - r;
    };
}
// Distance to the nearest point of the segment. The clamp stops the projection at the end points,
// which is what gives capsules and polylines their round ends. a and b must differ, because the
// squared length is the divisor.
double segDist(V2 p, V2 a, V2 b) {
    const V2 pa = p - a, ba = b - a;
    const double h = std::clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
    return len(pa - ba * h);
}
Sdf capsule(V2 a, V2 b, double r) {
    return [=](V2 p) { return segDist(p, a, b) - r; };
}
// Takes the nearest of the segments, so joints come out round. With fewer than two points the
// distance stays huge and nothing is drawn.
Sdf polyline(std::vector<V2> pts, double r) {
    return [pts = std::move(pts), r](V2 p) {
        double d = 1e9;
        for (size_t i = 0; i + 1 < pts.size(); ++i) d = std::min(d, segDist(p, pts[i], pts[i + 1]));
        return d - r;
    };
}
// Exact distance to a simple polygon; `round` grows it and rounds its convex corners.
Sdf polygon(std::vector<V2> v, double round = 0) {
    return [v = std::move(v), round](V2 p) {
        // d holds squared distances until the single square root at the end. Reading v[0] means
        // the list must not be empty.
        double d = dot(p - v[0], p - v[0]);
        double s = 1;
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i, ++i) {
            const V2 e = v[j] - v[i], w = p - v[i];
            const V2 b = w - e * std::clamp(dot(w, e) / dot(e, e), 0.0, 1.0);
            d = std::min(d, dot(b, b));
            // Even-odd test: the sign flips for each edge that a horizontal ray from p crosses, so
            // the points may run in either direction. Pairing >= with < counts a vertex shared by
            // two edges once, not twice.
            const bool c1 = p.y >= v[i].y, c2 = p.y < v[j].y, c3 = e.x * w.y > e.y * w.x;
            if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
        }
        return s * std::sqrt(d) - round;
    };
}
// Stroke of thickness 2t along a circle from angle a0 sweeping clockwise (y points down), round caps.
Sdf arc(V2 c, double R, double a0, double sweep, double t) {
    // Centres of the two round caps, worked out once here instead of for each pixel.
    const V2 e0 = c + V2{std::cos(a0), std::sin(a0)} * R;
    const V2 e1 = c + V2{std::cos(a0 + sweep), std::sin(a0 + sweep)} * R;
    return [=](V2 p) {
        const V2 q = p - c;
        // Angle of p past the start of the stroke, brought into 0 to 2 pi. Adding 8 pi keeps the
        // fmod argument positive for the start angles used here. For a0 = -45 degrees and a sweep
        // of 90, a point straight right of c gives 45 and is measured against the ring, while one
        // straight left gives 225 and is measured against the caps.
        double rel = std::fmod(std::atan2(q.y, q.x) - a0 + 8 * kPi, 2 * kPi);
        if (rel <= sweep) return std::fabs(len(q) - R) - t;
        return std::min(len(p - e0), len(p - e1)) - t;
    };
}
// Close to exact near the outline, which is all anti-aliasing needs.
Sdf ellipse(V2 c, V2 r, double ang = 0) {
    return [=](V2 p) {
        const V2 q = rot(p - c, -ang);
        // k0 is 1 on the outline, less inside and more outside; k0 / k1 turns that difference into
        // pixels. For a circle of radius r at distance d, k0 = d/r and k1 = d/r², which reduces to
        // the exact d - r.
        const double k0 = len({q.x / r.x, q.y / r.y});
        const double k1 = len({q.x / (r.x * r.x), q.y / (r.y * r.y)});
        // At the centre both k0 and k1 are zero, so the quotient below would be undefined. The
        // shorter radius is the true depth there.
        if (k1 < 1e-9) return -std::min(r.x, r.y);
        return k0 * (k0 - 1.0) / k1;
    };
}
// Lists 2n points, outer radius at even steps and inner at odd ones, starting at `ang`; the
// default of -pi/2 points the first tip straight up. For n = 5 the points are 36 degrees apart.
std::vector<V2> starPoints(V2 c, double R, double r, int n, double ang = -kPi / 2) {
    std::vector<V2> pts;
    for (int i = 0; i < 2 * n; ++i) {
        const double a = ang + i * kPi / n;
        const double rr = i % 2 ? r : R;
        pts.push_back(c + V2{std::cos(a), std::sin(a)} * rr);
    }
    return pts;
}
Sdf star(V2 c, double R, double r, int n = 5, double round = 0, double ang = -kPi / 2) {
    // polygon grows the shape by `round`, so both radii are reduced by it first and the tips still
    // end at R. The big star, with R 60 and round 9, is built with tips at 51 and grown back to
    // 60.
    return polygon(starPoints(c, R - round, r - round, n, ang), round);
}
Sdf halfPlane(V2 p0, V2 normal) {  // inside where dot(p - p0, normal) < 0
    // The normal may have any length except zero, since it is scaled to one here so that the
    // result is in pixels.
    const V2 n = normal / len(normal);
    return [=](V2 p) { return dot(p - p0, n); };
}

Sdf U(std::initializer_list<Sdf> list) {
    // An initializer_list does not own its elements beyond the call, so the shapes are copied into
    // a vector that the returned function keeps.
    std::vector<Sdf> v(list);
    return [v](V2 p) {
        double d = 1e9;
        for (const Sdf& s : v) d = std::min(d, s(p));
        return d;
    };
}
// The larger of two distances is right in sign everywhere, but near corners it can understate the
// true distance. Hard fills do not notice; wide blurs and large grow values on cut shapes can come
// out slightly different from a true offset.
Sdf I(Sdf a, Sdf b) {
    return [=](V2 p) { return std::max(a(p), b(p)); };
}
Sdf S(Sdf a, Sdf b) {  // a minus b
    return [=](V2 p) { return std::max(a(p), -b(p)); };
}
// A negative r shrinks the shape, which is how inner faces and inset rims are made from one body.
Sdf grow(Sdf a, double r) {
    return [=](V2 p) { return a(p) - r; };
}
// A band centred on the edge, t to each side, so 2t wide. To keep a rim wholly inside a body,
// shrink the body by t first, as panel does with grow(body, -2) and t = 2.
Sdf outline(Sdf a, double t) {
    return [=](V2 p) { return std::fabs(a(p)) - t; };
}
Sdf moved(Sdf a, V2 off) {
    // The sample point is moved the opposite way, so the shape itself appears shifted by `off`.
    // turned applies the same idea with the negative angle.
    return [=](V2 p) { return a(p - off); };
}
Sdf turned(Sdf a, V2 c, double ang) {
    return [=](V2 p) { return a(c + rot(p - c, -ang)); };
}

// ---------------------------------------------------------------------------------------------
// Raster

struct Image {
    int w = 0, h = 0;
    std::vector<double> px;  // premultiplied RGBA, so soft edges composite without dark fringes
    Image(int w_, int h_) : w(w_), h(h_), px(size_t(w_) * size_t(h_) * 4, 0.0) {}
    // Composites a straight colour over pixel number i (y * w + x, not an array offset), with no
    // bounds check. Half-covered white over opaque black gives 1 * 0.5 + 0 * 0.5 = 0.5 in each
    // colour channel and leaves alpha at 1.
    void over(size_t i, Col c, double cov) {
        const double a = c.a * cov;
        if (a <= 0) return;
        double* d = &px[i * 4];
        d[0] = c.r * a + d[0] * (1 - a);
        d[1] = c.g * a + d[1] * (1 - a);
        d[2] = c.b * a + d[2] * (1 - a);
        d[3] = a + d[3] * (1 - a);
    }
};

// Visits the whole canvas whatever the size of the shape, so each layer costs w * h distance
// evaluations. `cov` maps a distance to coverage, and the paint is evaluated just where that is
// above zero.
template <class Coverage>
void raster(Image& im, const Sdf& s, const Paint& paint, Coverage&& cov) {
    for (int y = 0; y < im.h; ++y)
        for (int x = 0; x < im.w; ++x) {
            // Samples at pixel centres, so an edge on a whole coordinate falls between two pixels
            // and stays crisp.
            const V2 p{x + 0.5, y + 0.5};
            const double c = cov(s(p));
            if (c > 0) im.over(size_t(y) * im.w + x, paint(p), c);
        }
}
// One pixel of anti-aliasing across the outline.
void fill(Image& im, const Sdf& s, const Paint& paint) {
    // Half a pixel inside gives 1, on the outline 0.5, half a pixel outside 0.
    raster(im, s, paint, [](double d) { return std::clamp(0.5 - d, 0.0, 1.0); });
}
void fill(Image& im, const Sdf& s, Col c) { fill(im, s, solid(c)); }
// Blurred edge `blur` pixels wide either side: shadows and glows.
void soft(Image& im, const Sdf& s, Col c, double blur) {
    // A smoothstep from full strength at d = -blur, through one half on the outline, to nothing at
    // d = +blur. The blur must be above zero, and the canvas needs that many spare pixels round
    // the shape or the fade is cut off.
    raster(im, s, solid(c), [blur](double d) {
        const double t = std::clamp((d + blur) / (2 * blur), 0.0, 1.0);
        return 1.0 - t * t * (3 - 2 * t);
    });
}
void dropShadow(Image& im, const Sdf& s, double dy, double blur, double alpha) {
    // Has to be painted before the shape that casts it, as it covers the area under the shape too.
    // Through a translucent shape it shows.
    soft(im, moved(s, {0, dy}), withAlpha(pal::shadow, alpha), blur);
}

// ---------------------------------------------------------------------------------------------
// Shared pieces of the style

// A glossy orb: lit from the upper left, darker rim, small specular highlight.
void orb(Image& im, V2 c, double r, Col light, Col base, Col dark, double shadowAlpha = 0.35) {
    dropShadow(im, circle(c, r), r * 0.08, r * 0.12, shadowAlpha);
    // The gradient is centred on the lit spot, about 0.53 r away from c. The farthest rim point is
    // therefore about 1.53 r from it, and 1.53 / 1.65 = 0.93, so the lower right edge comes close
    // to the dark colour.
    fill(im, circle(c, r), radial(c + V2{-0.35, -0.4} * r, r * 1.65, light, base, dark));
    fill(im, ellipse(c + V2{-0.36, -0.42} * r, V2{0.26, 0.14} * r, deg(-35)), withAlpha(pal::white, 0.55));
}
void coralOrb(Image& im, V2 c, double r) { orb(im, c, r, hex(0xFFA594), pal::coral, pal::coralDeep); }
void tealOrb(Image& im, V2 c, double r) { orb(im, c, r, hex(0x9AF3DE), pal::teal, hex(0x0E6B62)); }
void goldOrb(Image& im, V2 c, double r) { orb(im, c, r, pal::goldLight, pal::gold, pal::goldDark); }

// Mobile-game button: a darker lip below the face reads as a raised key.
void raisedButton(Image& im, const Sdf& face, double lip, Col top, Col bottom, Col lipCol, double y0, double y1) {
    // The shadow is offset by the lip plus 6 so it shows below the lip, and with its blur of 8 it
    // ends lip + 14 px under the face. Canvases must leave that room: buttonRound's face ends at
    // 160 and its shadow at 160 + 9 + 14 = 183, inside 184.
    dropShadow(im, face, lip + 6, 8, 0.35);
    fill(im, moved(face, {0, lip}), lipCol);
    // Painted last, so that what remains visible of the lip is the strip under the face. y0 and y1
    // should be the face's top and bottom for the gradient to span it.
    fill(im, face, vgrad(top, bottom, y0, y1));
}

// Four-point twinkle.
Sdf sparkle(V2 c, double r) { return polygon(starPoints(c, r, r * 0.28, 4), 0); }

Sdf playTriangle(V2 c, double r) {
    return polygon({c + V2{-0.55, -0.85} * r, c + V2{0.95, 0} * r, c + V2{-0.55, 0.85} * r}, r * 0.12);
}

// ---------------------------------------------------------------------------------------------
// Sprites

Image pill(Col top, Col bottom, Col lipCol, Col gloss) {
    // Drawn sliced: 96 px caps, 92 px above and below; the 16 px between the caps is flat, so the game
    // only ever stretches it (a squeezed middle would be minified and blur the lip into the edges).
    Image im(208, 184);
    const double lip = 10;
    // The face covers x 16 to 192 and its straight run x 82 to 126, which contains the stretchable
    // columns 96 to 112. The gloss is straight from 80 to 128 for the same reason; changing a
    // width or radius here can put a curve into the stretched part.
    const Sdf face = rbox({104, 80}, {88, 66}, 66);
    raisedButton(im, face, lip, top, bottom, lipCol, 14, 146);
    fill(im, rbox({104, 46}, {40, 16}, 16), withAlpha(gloss, 0.28));
    return im;
}

Image buttonRound() {
    Image im(184, 184);
    const Sdf face = circle({92, 84}, 76);
    raisedButton(im, face, 9, hex(0x3FD8C3), pal::teal, pal::tealDark, 8, 160);
    fill(im, ellipse({92, 44}, {44, 18}), withAlpha(pal::mint, 0.35));
    return im;
}

Image panel() {
    // Drawn sliced: 64 px borders round a flat 16 px centre.
    Image im(144, 144);
    // With half-size 54 and radius 42 the straight sides are 24 px long: x 60 to 84 and y 56 to
    // 80. The shadow, 8 px lower, is straight from y 64 to 88. The stretched square, 64 to 80 each
    // way, lies within all of these.
    const Sdf body = rbox({72, 68}, {54, 54}, 42);
    dropShadow(im, body, 8, 10, 0.4);
    fill(im, body, pal::navy);
    fill(im, outline(grow(body, -2), 2), pal::navyRim);
    return im;
}

Image popup() {
    // Drawn sliced at full size on the canvas: 108 px borders hold the corners, the shadow and the
    // top shading, round a flat 24 px centre, so only flat colour stretches.
    Image im(240, 240);
    // The straight runs are x 94 to 146 and y 88 to 140, and the shadow's are y 100 to 152, so the
    // stretched square from 108 to 132 meets no curve. The rim gradient below also ends at y 100,
    // before that square begins.
    const Sdf body = rbox({120, 114}, {102, 102}, 76);
    dropShadow(im, body, 12, 14, 0.45);
    fill(im, body, vgrad(hex(0x3FD8C3), pal::teal, 12, 100));
    // Eased, so the shading melts into the flat centre without a visible edge.
    fill(im, grow(body, -16), [](V2 p) {
        // t reaches 1 at y = 108, exactly where the top border of the slice ends. Letting the
        // shading run further down would put a gradient into the rows that get stretched.
        const double t = std::clamp((p.y - 28) / 80, 0.0, 1.0);
        return mix(pal::navyLight, pal::navy, t * t * (3 - 2 * t));
    });
    fill(im, outline(grow(body, -18), 1.5), withAlpha(pal::mint, 0.35));
    return im;
}

Image bannerTurn() {
    // A ribbon: the band is drawn over two notched tails and their folds.
    Image im(900, 184);
    const Sdf tailL = polygon({{18, 62}, {170, 62}, {170, 150}, {18, 150}, {62, 106}}, 4);
    const Sdf tailR = polygon({{882, 62}, {730, 62}, {730, 150}, {882, 150}, {838, 106}}, 4);
    const Sdf band = rbox({450, 82}, {360, 56}, 14);
    // One shadow for the union: three separate ones would darken each other where the pieces
    // overlap.
    dropShadow(im, U({tailL, tailR, band}), 8, 8, 0.35);
    fill(im, tailL, vgrad(pal::coralDark, pal::coralDeep, 62, 150));
    fill(im, tailR, vgrad(pal::coralDark, pal::coralDeep, 62, 150));
    // The two small triangles hang from behind the band, whose lower edge is at y 138, down to the
    // tails' lower edge at 150. They are painted before the band so that it covers their top.
    fill(im, polygon({{90, 132}, {170, 132}, {170, 150}}), hex(0x6E2019));
    fill(im, polygon({{810, 132}, {730, 132}, {730, 150}}), hex(0x6E2019));
    fill(im, band, vgrad(pal::orange, pal::coral, 26, 138));
    fill(im, rbox({450, 44}, {334, 9}, 9), withAlpha(pal::white, 0.25));
    return im;
}

// Glyph coordinates are written for this 128 px square, with 64 as the axis that symmetrical
// glyphs mirror about.
constexpr int kIcon = 128;

Image icon(const Sdf& glyph) {
    Image im(kIcon, kIcon);
    dropShadow(im, glyph, 4, 3, 0.3);
    fill(im, glyph, pal::white);
    return im;
}
// "Off": the glyph parted by a coral slash, so it reads at a glance even when small.
Image iconOff(const Sdf& glyph) {
    const Sdf slash = capsule({30, 28}, {98, 100}, 6.5);
    // The slash is widened by 6 before it is cut out, which leaves a 6 px gap on each side between
    // glyph and coral stroke.
    const Sdf parted = S(glyph, grow(slash, 6));
    Image im(kIcon, kIcon);
    dropShadow(im, U({parted, slash}), 4, 3, 0.3);
    fill(im, parted, pal::white);
    fill(im, slash, pal::coral);
    return im;
}

Sdf gearGlyph() {
    std::vector<Sdf> teeth;
    Sdf body = circle({64, 64}, 31);
    for (int i = 0; i < 8; ++i) {
        const double a = i * kPi / 4;
        // Each tooth is built upright round the origin, and its base at radius 26 lies inside the
        // disc of radius 31, so no seam shows.
        const Sdf tooth = polygon({{-6.5, -43}, {6.5, -43}, {10, -26}, {-10, -26}}, 2.5);
        // Turns the sample point back by the tooth's angle after moving it to the gear's centre.
        // Tooth and angle are captured by value because both end with this loop pass, while the
        // shape lives on inside `body`.
        const Sdf t = [tooth, a](V2 p) { return tooth(rot(p - V2{64, 64}, -a)); };
        body = U({body, t});
    }
    return S(body, circle({64, 64}, 14));
}

Sdf musicGlyph() {
    // The stems and beam hang off these two head centres. A stem is 8 px wide, from h.x + 7.5 to
    // h.x + 15.5, and the beam runs from the left edge of the first to the right edge of the
    // second, but the heights are written out and must be moved by hand.
    const V2 h1{44, 92}, h2{88, 82};
    return U({ellipse(h1, {16, 11.5}, deg(-22)), ellipse(h2, {16, 11.5}, deg(-22)),
              rbox({h1.x + 11.5, 62}, {4, 30}, 2), rbox({h2.x + 11.5, 52}, {4, 30}, 2),
              polygon({{h1.x + 7.5, 30}, {h2.x + 15.5, 20}, {h2.x + 15.5, 36}, {h1.x + 7.5, 46}}, 1.5)});
}

Sdf speakerGlyph() {
    return polygon({{22, 50}, {42, 50}, {66, 28}, {66, 100}, {42, 78}, {22, 78}}, 4);
}
Sdf soundGlyph() {
    // Both arcs share the centre (66, 64) in the middle of the speaker's wide end, and each sweep
    // is twice its start angle, so the waves are symmetrical about the horizontal.
    return U({speakerGlyph(), arc({66, 64}, 20, deg(-45), deg(90), 4.5), arc({66, 64}, 36, deg(-48), deg(96), 4.5)});
}

Sdf vibrationGlyph() {
    const Sdf phone = rbox({64, 64}, {20, 36}, 8);
    // The phone is shrunk by 3 and outlined by 3.5, a frame 7 px thick that reaches half a pixel
    // past the original body. The zigzags mirror about x = 64: 29 pairs with 99 and 21 with 107.
    return U({outline(grow(phone, -3), 3.5), circle({64, 88}, 3.5), rbox({64, 40}, {7, 2}, 2),
              polyline({{29, 38}, {21, 50}, {29, 64}, {21, 78}, {29, 90}}, 3.2),
              polyline({{99, 38}, {107, 50}, {99, 64}, {107, 78}, {99, 90}}, 3.2)});
}

Sdf homeGlyph() {
    const Sdf roof = polyline({{22, 62}, {64, 24}, {106, 62}}, 7);
    const Sdf body = polygon({{36, 58}, {64, 34}, {92, 58}, {92, 104}, {36, 104}}, 5);
    // Runs down to y 112, past the wall's rounded lower edge at 104 + 5 = 109, so the doorway is
    // open at the bottom. It is cut from the walls before the union, so it cannot bite into the
    // roof.
    const Sdf door = rbox({64, 96}, {10, 16}, 5);
    return U({roof, S(body, door), rbox({90, 34}, {6, 12}, 2)});
}

Sdf leaderboardGlyph() {
    const Sdf crown = polygon({{52, 36}, {52, 18}, {58, 26}, {64, 15}, {70, 26}, {76, 18}, {76, 36}}, 2);
    // Centre plus half-height is 106 for all three bars, which puts them on one baseline; their
    // tops are at 62, 42 and 76. Change both numbers together when altering a bar's height.
    return U({rbox({34, 84}, {12, 22}, 4), rbox({64, 74}, {12, 32}, 4), rbox({94, 91}, {12, 15}, 4), crown});
}

Sdf shieldGlyph() {
    // Flat shoulders, straight sides, then a curve down to the point.
    std::vector<V2> pts{{64, 16}, {100, 28}, {100, 58}};
    // Twelve steps along a quadratic curve from a to b, with c as its control point. It starts at
    // 1 because a is already in the list. At t = 0.5 the point is (25 + 49 + 16, 14.5 + 45 + 27.5)
    // = (90, 87).
    for (int i = 1; i <= 12; ++i) {
        const double t = i / 12.0;
        const V2 a{100, 58}, c{98, 90}, b{64, 110};
        const V2 q = a * ((1 - t) * (1 - t)) + c * (2 * t * (1 - t)) + b * (t * t);
        pts.push_back(q);
    }
    // Walks back up and mirrors the right side about x = 64. It starts one before the last point,
    // since the bottom tip lies on the axis and must not be repeated.
    for (int i = int(pts.size()) - 2; i >= 0; --i) pts.push_back({128 - pts[size_t(i)].x, pts[size_t(i)].y});
    // The walk ends by mirroring the top point (64, 16) onto itself. Dropping that copy avoids a
    // zero-length closing edge, whose squared length would be a divisor in polygon.
    pts.pop_back();
    const Sdf shield = polygon(pts, 3);
    return S(shield, polyline({{46, 62}, {59, 75}, {83, 49}}, 6));
}

Sdf shareGlyph() {
    const V2 a{88, 34}, b{38, 64}, c{88, 94};
    return U({circle(a, 14), circle(b, 14), circle(c, 14), capsule(a, b, 5), capsule(b, c, 5)});
}

Sdf replayGlyph() {
    const V2 c{64, 66};
    const double R = 33, a0 = deg(-50), sweep = deg(280);
    const double ae = a0 + sweep;
    // The stroke runs clockwise from -50 to 230 degrees, leaving an 80 degree gap at the top. Its
    // end is near (42.8, 40.7), where the tangent points up and to the right, so the head leads
    // into the gap.
    const V2 end = c + V2{std::cos(ae), std::sin(ae)} * R;
    const V2 dir{-std::sin(ae), std::cos(ae)};  // clockwise tangent at the end of the stroke
    const V2 nrm{dir.y, -dir.x};
    const Sdf head = polygon({end + dir * 22, end - dir * 4 + nrm * 19, end - dir * 4 - nrm * 19}, 2.5);
    // The stroke stops 8 degrees short so that its round cap stays under the arrowhead instead of
    // showing beside it.
    return U({arc(c, R, a0, sweep - deg(8), 8), head});
}

Sdf nextGlyph() {
    return polygon({{22, 54}, {62, 54}, {62, 30}, {104, 64}, {62, 98}, {62, 74}, {22, 74}}, 5);
}

Sdf cartGlyph() {
    const Sdf frame = polyline({{16, 30}, {30, 30}, {44, 84}, {96, 84}}, 5);
    const Sdf basket = polygon({{34, 42}, {108, 42}, {98, 74}, {42, 74}}, 4);
    return U({frame, basket, circle({50, 100}, 9), circle({92, 100}, 9)});
}

Image coin() {
    Image im(128, 128);
    // Two pixels above the middle of the canvas: the shadow then ends at 62 + 56 + 5 + 5 = 128,
    // right at the bottom edge.
    const V2 c{64, 62};
    dropShadow(im, circle(c, 56), 5, 5, 0.35);
    fill(im, circle(c, 56), pal::goldDark);
    // The face is 3 px smaller than the rim and 3 px higher, so they touch at the top (both at y
    // 6) and 6 px of rim show below. That reads as the coin's thickness.
    fill(im, circle(c + V2{0, -3}, 53), radial(c + V2{-18, -24}, 90, pal::goldLight, pal::gold, hex(0xF0A92A)));
    fill(im, outline(circle(c + V2{0, -3}, 40), 3), withAlpha(pal::goldDark, 0.6));
    // The dark star is followed by a light one 3 px higher, which leaves a dark lower edge and
    // makes the star look raised.
    fill(im, star(c + V2{0, -1}, 25, 11, 5, 2.5), pal::goldDark);
    fill(im, star(c + V2{0, -4}, 25, 11, 5, 2.5), pal::goldLight);
    fill(im, arc(c + V2{0, -3}, 46, deg(200), deg(60), 3.5), withAlpha(pal::white, 0.7));
    return im;
}

// Shared by the full and empty stars so that one can replace the other without a shift. The centre
// is at 68 because a five-pointed star reaches further up than down: it spans roughly y 8 to 118.
Sdf bigStar() { return star({64, 68}, 60, 29, 5, 9); }

Image starFull() {
    Image im(128, 128);
    const Sdf s = bigStar();
    dropShadow(im, s, 5, 4, 0.35);
    fill(im, grow(s, 0), pal::goldDark);
    fill(im, grow(s, -6), vgrad(pal::goldLight, pal::gold, 14, 80));
    // Clipped to the inner face, so the highlight cannot spill onto the darker rim.
    fill(im, I(grow(s, -6), ellipse({44, 50}, {18, 9}, deg(-35))), withAlpha(pal::white, 0.5));
    return im;
}

Image starEmpty() {
    Image im(128, 128);
    const Sdf s = bigStar();
    dropShadow(im, s, 3, 3, 0.25);
    fill(im, s, pal::navyRim);
    fill(im, grow(s, -6), pal::navyDeep);
    return im;
}

Image clockRing() {
    // Pure white so the game can tint it and mask it radially.
    Image im(192, 192);
    // The ring covers radii 72 to 92, which leaves 4 px clear on each side of the canvas.
    fill(im, outline(circle({96, 96}, 82), 10), pal::white);
    return im;
}

Image progressBg() {
    // Drawn sliced: 32 px caps round a flat 16 px middle.
    Image im(80, 56);
    // The pill is straight from x 28 to 52, around the stretched columns 32 to 48.
    const Sdf body = rbox({40, 28}, {36, 24}, 24);
    fill(im, body, pal::navyRim);
    fill(im, grow(body, -3), pal::navyDeep);
    // An inner shadow along the top. The trough spans y 7 to 49; its edge band moved down by 3
    // covers y 7 to 13 at the top, but 49 to 55 at the bottom, where the intersection removes it.
    fill(im, I(grow(body, -3), moved(outline(grow(body, -3), 3), {0, 3})), withAlpha(hex(0x000000), 0.3));
    return im;
}

Image progressFill() {
    // Same canvas as the background, inset to sit inside its rim; drawn sliced like it.
    Image im(80, 56);
    // Half-size {30, 18} against the trough's {33, 21} leaves a 3 px gap all round. The straight
    // run is again x 28 to 52, so both bars slice at the same places.
    const Sdf body = rbox({40, 28}, {30, 18}, 18);
    fill(im, body, vgrad(pal::mint, pal::teal, 10, 46));
    fill(im, rbox({40, 19}, {16, 4.5}, 4.5), withAlpha(pal::white, 0.4));
    return im;
}

Image logo() {
    Image im(512, 512);
    const V2 c{256, 256};
    // The glow ends at radius 236 + 14 = 250, inside the canvas half-width of 256.
    soft(im, circle(c, 236), withAlpha(pal::teal, 0.25), 14);
    fill(im, circle(c, 236), pal::navyRim);
    fill(im, circle(c, 226), radial(c + V2{0, -80}, 330, pal::navyLight, pal::navy, pal::navyDeep));
    // The orbs, 88 px in radius, end at x 248 and 264, leaving a 16 px gap for the spark. They
    // also hide the left and right ends of the field lines at x 144 and 368, so they must be
    // painted after the lines.
    const V2 a{160, 268}, b{352, 268};
    // Field lines between the poles, behind the orbs.
    for (double ry : {70.0, 118.0, 170.0})
        fill(im, I(outline(ellipse({256, 268}, {112, ry}), 3), circle(c, 220)), withAlpha(pal::mint, 0.45));
    coralOrb(im, a, 88);
    tealOrb(im, b, 88);
    soft(im, circle({256, 268}, 14), withAlpha(pal::white, 0.6), 16);
    fill(im, sparkle({256, 268}, 34), pal::white);
    fill(im, sparkle({218, 140}, 12), withAlpha(pal::goldLight, 0.9));
    fill(im, sparkle({306, 118}, 8), withAlpha(pal::goldLight, 0.8));
    fill(im, sparkle({256, 396}, 10), withAlpha(pal::goldLight, 0.8));
    return im;
}

Image resultWin() {
    Image im(384, 384);
    const V2 rc{192, 168};
    // Light rays: alternating wedges fading out with distance.
    fill(im, circle(rc, 186), [rc](V2 p) {
        const V2 q = p - rc;
        // Adding pi makes the angle non-negative, because fmod would return negative values for
        // negative angles. The circle splits into 14 periods, each half lit, which gives rays
        // about 12.9 degrees wide.
        const double a = std::atan2(q.y, q.x) + kPi;
        const double wedge = std::fmod(a, 2 * kPi / 14) < kPi / 14 ? 1.0 : 0.0;
        // The alpha falls to zero at 186, the radius of the filled circle, so the rays end without
        // a visible rim.
        return withAlpha(pal::goldLight, 0.28 * wedge * (1.0 - len(q) / 186));
    });
    // The half-plane's normal points up, so what is kept is the part of the ellipse below y 78.
    // The rim bar, centred on that same y, covers the cut.
    const Sdf bowl = I(ellipse({192, 84}, {100, 136}), halfPlane({0, 78}, {0, -1}));
    const Sdf handles = S(U({arc({110, 128}, 40, deg(90), deg(180), 11), arc({274, 128}, 40, deg(-90), deg(180), 11)}), bowl);
    const Sdf stem = U({polygon({{176, 212}, {208, 212}, {202, 270}, {182, 270}}, 2), ellipse({192, 226}, {30, 10})});
    const Sdf base = rbox({192, 282}, {60, 14}, 6);
    const Sdf plinth = rbox({192, 314}, {88, 20}, 8);
    // Used just for the shadow, so that the parts cast a single one; they are painted separately
    // further down.
    const Sdf cup = U({bowl, handles, stem, base, rbox({192, 78}, {106, 10}, 8)});
    dropShadow(im, U({cup, plinth}), 8, 8, 0.4);
    fill(im, plinth, vgrad(pal::navyRim, pal::navyLight, 294, 334));
    fill(im, rbox({192, 314}, {40, 9}, 4), pal::gold);
    // Handles, stem, base and bowl use this one paint in canvas coordinates, so the sheen runs on
    // from one part to the next.
    const Paint metal = linear(pal::goldLight, pal::goldDark, {110, 0}, {290, 0});
    fill(im, U({handles, stem, base}), metal);
    fill(im, bowl, metal);
    fill(im, rbox({192, 78}, {106, 10}, 8), vgrad(pal::goldLight, pal::gold, 68, 88));
    fill(im, capsule({124, 104}, {138, 170}, 7), withAlpha(pal::white, 0.45));
    fill(im, star({192, 142}, 36, 16, 5, 4), withAlpha(pal::white, 0.92));
    fill(im, sparkle({84, 66}, 16), pal::white);
    fill(im, sparkle({306, 46}, 11), pal::white);
    return im;
}

Image resultLose() {
    Image im(384, 384);
    // Horseshoe magnet, opening upwards.
    const double cx = 192, cy = 186, R = 80, t = 34;
    const Sdf arms = U({rbox({cx - R, 128}, {t, 60}, 6), rbox({cx + R, 128}, {t, 60}, 6)});
    const Sdf bend = arc({cx, cy}, R, 0, kPi, t);
    // The bend is kept below y 184 and the arms reach down to 188, so they overlap and no seam
    // shows between them.
    const Sdf magnet = U({arms, I(bend, halfPlane({0, cy - 2}, {0, -1}))});
    const Sdf tips = I(magnet, halfPlane({0, 112}, {0, 1}));
    // Zigzag crack through the bottom of the bend.
    const Sdf leftSide = polygon({{0, 0}, {194, 0}, {194, 232}, {180, 250}, {200, 266}, {184, 284}, {198, 306}, {198, 384}, {0, 384}});
    // Returns a function that cuts a shape to one side of the crack and then turns and shifts it.
    // The cut comes first so that the broken edge moves with its half. The inner function copies
    // its settings, as the parameters are gone by the time it is called.
    auto piece = [&](const Sdf& side, double ang, V2 pivot, V2 shift) {
        return [=](const Sdf& s) { return moved(turned(I(s, side), pivot, ang), shift); };
    };
    const auto left = piece(leftSide, deg(-9), {120, 300}, {-12, 0});
    const auto right = piece([leftSide](V2 p) { return -leftSide(p); }, deg(9), {264, 300}, {12, 0});
    const Sdf all = U({left(magnet), right(magnet)});
    dropShadow(im, all, 8, 8, 0.4);
    // Applying the same `part` to the magnet, its tips and the dividing line keeps them aligned
    // after the turn. The list works because both halves have the same closure type, coming from
    // one lambda.
    for (const auto& part : {left, right}) {
        fill(im, part(magnet), linear(hex(0xFF8A7A), pal::coralDark, {0, 80}, {0, 300}));
        fill(im, part(tips), vgrad(pal::white, pal::silver, 68, 112));
        // A 4 px band round y 112 marks where the tips meet the coloured arms.
        fill(im, part(I(magnet, outline(halfPlane({0, 112}, {0, 1}), 2))), withAlpha(pal::navy, 0.25));
    }
    fill(im, polygon({{182, 330}, {196, 322}, {192, 340}}, 1.5), pal::coralDark);
    fill(im, polygon({{204, 344}, {214, 336}, {216, 350}}, 1.5), pal::coral);
    for (const auto& seg : {std::pair<V2, V2>{{170, 206}, {152, 190}}, {{214, 206}, {232, 190}}, {{192, 204}, {192, 184}}})
        fill(im, capsule(seg.first, seg.second, 3.5), withAlpha(pal::white, 0.85));
    return im;
}

Image resultDraw() {
    Image im(384, 384);
    // The orbs span x 32 to 192 and 192 to 352, touching at a single point that the badge then
    // covers.
    coralOrb(im, {112, 206}, 80);
    tealOrb(im, {272, 206}, 80);
    const Sdf badge = circle({192, 206}, 38);
    dropShadow(im, badge, 4, 5, 0.35);
    fill(im, badge, pal::white);
    // Two equal bars 24 px apart form the equals sign.
    fill(im, rbox({192, 194}, {18, 5}, 5), pal::navy);
    fill(im, rbox({192, 218}, {18, 5}, 5), pal::navy);
    fill(im, sparkle({192, 100}, 18), pal::goldLight);
    fill(im, sparkle({150, 80}, 9), withAlpha(pal::goldLight, 0.8));
    fill(im, sparkle({236, 84}, 11), withAlpha(pal::goldLight, 0.8));
    return im;
}

// Stand-ins for an advert's title and subtitle, drawn as bars so no text is baked in.
void textBars(Image& im, const Sdf& clip, V2 at, double w, Col c) {
    // `at` is the centre of the title bar and w its full width. The subtitle is 0.7 w wide and
    // shifted left by 0.15 w, so both start at at.x - w / 2.
    fill(im, I(rbox(at, {w / 2, 13}, 13), clip), withAlpha(c, 0.9));
    fill(im, I(rbox(at + V2{-w * 0.15, 36}, {w * 0.35, 9}, 9), clip), withAlpha(c, 0.5));
}

Image houseAd1() {
    // Placeholder space shooter.
    Image im(1080, 170);
    const Sdf card = rbox({540, 85}, {536, 81}, 28);
    fill(im, card, linear(hex(0x4A2F8F), pal::navy, {0, 0}, {1080, 0}));
    Rng rng(7);
    for (int i = 0; i < 60; ++i) {
        const V2 p{rng.range(10, 1070), rng.range(10, 160)};
        fill(im, I(circle(p, rng.range(0.8, 2.4)), card), withAlpha(pal::white, rng.range(0.3, 0.9)));
    }
    const V2 planet{150, 96};
    // The ring passes both behind and in front of the planet, so it is painted in two halves: the
    // far half, then the orb, then the near half. The dividing plane is tilted by the same -14
    // degrees as the ring.
    const Sdf ringBand = outline(ellipse(planet, {104, 24}, deg(-14)), 5);
    const Sdf front = halfPlane(planet, rot({0, -1}, deg(-14)));
    fill(im, I(S(ringBand, front), card), withAlpha(pal::goldLight, 0.85));
    orb(im, planet, 56, hex(0xFFC59A), pal::orange, hex(0xB8551E), 0.0);
    fill(im, I(ringBand, front), pal::goldLight);

    // Rocket, nose pointing up-right.
    const V2 rc{380, 82};
    const double ra = deg(45);
    // The rocket parts are written as if it stood upright round rc, then turned together by 45
    // degrees. Flames and fins come before the hull, which covers their inner ends. The hull's
    // gradient is not turned and still runs down the canvas.
    auto R = [&](const Sdf& s) { return turned(s, rc, ra); };
    fill(im, R(polygon({{rc.x - 14, rc.y + 36}, {rc.x, rc.y + 76}, {rc.x + 14, rc.y + 36}}, 3)), pal::gold);
    fill(im, R(polygon({{rc.x - 8, rc.y + 36}, {rc.x, rc.y + 60}, {rc.x + 8, rc.y + 36}}, 2)), pal::white);
    fill(im, R(polygon({{rc.x - 20, rc.y + 6}, {rc.x - 38, rc.y + 38}, {rc.x - 14, rc.y + 32}}, 3)), pal::coral);
    fill(im, R(polygon({{rc.x + 20, rc.y + 6}, {rc.x + 38, rc.y + 38}, {rc.x + 14, rc.y + 32}}, 3)), pal::coral);
    fill(im, R(ellipse(rc, {22, 46})), vgrad(pal::white, pal::silver, rc.y - 40, rc.y + 40));
    fill(im, R(circle(rc + V2{0, -10}, 10)), pal::navyRim);
    fill(im, R(circle(rc + V2{0, -10}, 6.5)), hex(0x7FD6FF));
    fill(im, sparkle({470, 40}, 12), pal::white);

    textBars(im, card, {640, 66}, 240, pal::white);
    const Sdf btn = rbox({940, 85}, {100, 44}, 44);
    raisedButton(im, btn, 6, pal::mint, pal::teal, pal::tealDark, 41, 129);
    fill(im, playTriangle({946, 85}, 24), pal::white);
    return im;
}

Image houseAd2() {
    // Placeholder garden puzzler.
    Image im(1080, 170);
    const Sdf card = rbox({540, 85}, {536, 81}, 28);
    fill(im, card, vgrad(hex(0x5BC8F5), hex(0xB9EEFF), 0, 170));
    fill(im, I(circle({96, 42}, 60), card), withAlpha(pal::goldLight, 0.35));
    fill(im, I(circle({96, 42}, 30), card), pal::gold);
    fill(im, I(ellipse({300, 34}, {50, 16}), card), withAlpha(pal::white, 0.85));
    fill(im, I(ellipse({330, 24}, {30, 14}), card), withAlpha(pal::white, 0.85));
    // The hills are the tops of large circles centred below the canvas: 330 - 220 = 110 is the
    // first crest, and the other two are at y 120. Later hills overlap earlier ones.
    fill(im, I(circle({120, 330}, 220), card), hex(0x74D67E));
    fill(im, I(circle({470, 380}, 260), card), hex(0x4CBF64));
    fill(im, I(circle({860, 420}, 300), card), hex(0x3AAE57));

    // A cheerful round character.
    const V2 ch{250, 104};
    orb(im, ch, 46, hex(0xFFC59A), pal::orange, hex(0xC65A1C), 0.3);
    for (double dx : {-15.0, 15.0}) {
        fill(im, ellipse(ch + V2{dx, -8}, {9, 11}), pal::white);
        // Both pupils sit 2 px to the right of their eye's centre, so the character looks towards
        // the text and the button.
        fill(im, circle(ch + V2{dx + 2, -6}, 5), pal::navy);
    }
    // From 25 to 155 degrees is the lower part of the circle, as y points down, which makes a
    // smile.
    fill(im, arc(ch + V2{0, 4}, 16, deg(25), deg(130), 3.5), pal::navy);
    // Cherries.
    fill(im, polyline({{404, 66}, {414, 40}, {430, 66}}, 2.5), hex(0x2E7D32));
    fill(im, ellipse({420, 38}, {12, 6}, deg(-20)), hex(0x43A047));
    orb(im, {400, 84}, 18, hex(0xFF8A8A), hex(0xE53935), hex(0x8E1C1C), 0.3);
    orb(im, {432, 84}, 18, hex(0xFF8A8A), hex(0xE53935), hex(0x8E1C1C), 0.3);

    textBars(im, card, {640, 66}, 240, pal::navy);
    const Sdf btn = rbox({940, 85}, {100, 44}, 44);
    raisedButton(im, btn, 6, pal::orange, pal::coral, pal::coralDark, 41, 129);
    fill(im, U({rbox({940, 74}, {6, 20}, 3), polygon({{920, 82}, {960, 82}, {940, 104}}, 3)}), pal::white);
    return im;
}

// Strokes of half-width t.
Sdf letterA(V2 c, double h, double w, double t = 5) {
    // The crossbar is a sixth of the height below the middle, where the legs are w / 3 from the
    // axis. For w 30 and t 5 that is 10 px, and the bar reaches 7.5 + 4.5 = 12, so it joins both
    // legs.
    return U({polyline({c + V2{-w / 2, h / 2}, c + V2{0, -h / 2}, c + V2{w / 2, h / 2}}, t),
              capsule(c + V2{-w / 4, h / 6}, c + V2{w / 4, h / 6}, t * 0.9)});
}
Sdf letterD(V2 c, double h, double t = 5) {
    // The stem is 0.32 h left of c, and the bowl reaches x0 + 0.14 h + 0.5 h, which is 0.32 h to
    // its right. The centre lines are therefore balanced about c.
    const double x0 = c.x - h * 0.32;
    return U({capsule({x0, c.y - h / 2}, {x0, c.y + h / 2}, t), capsule({x0, c.y - h / 2}, {x0 + h * 0.14, c.y - h / 2}, t),
              capsule({x0, c.y + h / 2}, {x0 + h * 0.14, c.y + h / 2}, t),
              arc({x0 + h * 0.14, c.y}, h / 2, deg(-90), deg(180), t)});
}

// A gold "AD" tag centred on c, at scale k of the full-size one (140 x 80).
void adTag(Image& im, V2 c, double k) {
    // Offsets, radii, stroke widths and shadow are all multiplied by k, so a small tag keeps the
    // proportions of the big one.
    const Sdf tag = rbox(c, V2{70, 40} * k, 16 * k);
    dropShadow(im, tag, 4 * k, 4 * k, 0.3);
    fill(im, tag, pal::gold);
    fill(im, U({letterA(c + V2{-26, 0} * k, 40 * k, 30 * k, 5 * k), letterD(c + V2{30, 0} * k, 40 * k, 5 * k)}), pal::navy);
}

Image adInterstitial() {
    Image im(1080, 1920);
    const Sdf card = rbox({540, 960}, {532, 952}, 48);
    fill(im, card, [](V2 p) {
        const double t = p.y / 1920;
        return t < 0.5 ? mix(hex(0x27C7B5), hex(0x3A3F9A), t * 2) : mix(hex(0x3A3F9A), pal::navy, (t - 0.5) * 2);
    });
    // Such a wide blur spreads the glow from full strength at radius 240 to nothing at 480, which
    // is x 60 on the left and so still within the card.
    soft(im, I(circle({540, 760}, 360), card), withAlpha(pal::mint, 0.3), 120);
    // The largest ring is as wide as the canvas, so it has to be clipped to the card.
    for (double r : {300.0, 420.0, 540.0}) fill(im, I(outline(circle({540, 760}, r), 3), card), withAlpha(pal::white, 0.12));
    Rng rng(19);
    for (int i = 0; i < 40; ++i) {
        const V2 p{rng.range(60, 1020), rng.range(200, 1100)};
        fill(im, circle(p, rng.range(2, 6)), withAlpha(pal::white, rng.range(0.2, 0.6)));
    }
    tealOrb(im, {700, 640}, 140);
    coralOrb(im, {420, 800}, 180);
    goldOrb(im, {720, 940}, 70);
    coralOrb(im, {230, 470}, 40);
    tealOrb(im, {860, 1060}, 34);
    fill(im, sparkle({560, 470}, 40), pal::white);
    fill(im, sparkle({880, 420}, 22), withAlpha(pal::white, 0.8));
    fill(im, sparkle({170, 1000}, 26), withAlpha(pal::white, 0.8));

    textBars(im, card, {540, 1200}, 640, pal::white);
    for (int i = 0; i < 5; ++i) {
        // Centres at 300, 420, 540, 660 and 780 keep the row balanced about the middle of the 1080
        // px canvas.
        const Sdf s = star({300 + 120.0 * i, 1360}, 44, 21, 5, 6);
        dropShadow(im, s, 4, 4, 0.3);
        fill(im, s, vgrad(pal::goldLight, pal::gold, 1320, 1400));
    }
    const Sdf btn = rbox({540, 1580}, {330, 96}, 96);
    raisedButton(im, btn, 12, pal::orange, pal::coral, pal::coralDark, 1484, 1676);
    fill(im, rbox({540, 1528}, {270, 18}, 18), withAlpha(pal::white, 0.25));
    fill(im, playTriangle({552, 1580}, 50), pal::white);

    // "AD" tag; the close control is the game's own button (ad_close), drawn over the top-right corner.
    adTag(im, {124, 110}, 1.0);
    return im;
}

Image adClose() {
    // The advert placeholders' close and skip control: a white cross on a dark disc, readable on any art.
    Image im(112, 112);
    const Sdf disc = circle({56, 54}, 46);
    dropShadow(im, disc, 4, 6, 0.35);
    // The disc is translucent, so the art and its own shadow show through slightly. The 4 px white
    // outline keeps its edge visible on dark art.
    fill(im, disc, withAlpha(pal::navyDeep, 0.8));
    fill(im, outline(disc, 2), withAlpha(pal::white, 0.55));
    fill(im, U({capsule({38, 36}, {74, 72}, 6), capsule({74, 36}, {38, 72}, 6)}), pal::white);
    return im;
}

Image adBanner() {
    // Placeholder banner advert, 1080 x 150: app icon, room for a title and a line of text (the game
    // writes them), a call-to-action key at the right.
    Image im(1080, 150);
    const Sdf card = rbox({540, 75}, {538, 73}, 18);
    fill(im, card, linear(hex(0x3A3F9A), hex(0x27C7B5), {0, 0}, {1080, 0}));
    Rng rng(23);
    for (int i = 0; i < 30; ++i) {
        const V2 p{rng.range(200, 1060), rng.range(8, 142)};
        fill(im, I(circle(p, rng.range(1, 3)), card), withAlpha(pal::white, rng.range(0.15, 0.45)));
    }
    fill(im, I(outline(circle({160, 160}, 150), 3), card), withAlpha(pal::white, 0.1));
    // App icon: the two orbs on a navy tile.
    const Sdf tile = rbox({84, 75}, {56, 56}, 18);
    dropShadow(im, tile, 4, 5, 0.35);
    fill(im, tile, vgrad(pal::navyLight, pal::navyDeep, 20, 130));
    coralOrb(im, {66, 80}, 24);
    // The orbs overlap by 8 px (82 to 90 in x), and the teal one lies in front because it is
    // painted second.
    tealOrb(im, {104, 70}, 22);
    fill(im, sparkle({86, 76}, 9), pal::white);
    adTag(im, {186, 36}, 0.45);
    const Sdf btn = rbox({950, 72}, {104, 40}, 40);
    raisedButton(im, btn, 6, pal::orange, pal::coral, pal::coralDark, 32, 112);
    fill(im, rbox({950, 48}, {80, 8}, 8), withAlpha(pal::white, 0.25));
    fill(im, outline(card, 1.5), withAlpha(pal::white, 0.25));
    return im;
}

Image hand() {
    // White cartoon glove with a navy outline, tilted as if tapping.
    Image im(192, 192);
    const Sdf finger = capsule({88, 34}, {88, 112}, 17);
    const Sdf palm = rbox({112, 128}, {42, 36}, 24);
    const Sdf knuckles = U({capsule({122, 100}, {122, 116}, 15), capsule({150, 106}, {150, 122}, 13.5)});
    const Sdf thumb = capsule({76, 140}, {52, 116}, 14);
    const Sdf cuff = rbox({114, 174}, {40, 13}, 6);
    const Sdf glove = U({finger, palm, knuckles, thumb});
    const V2 pivot{100, 110};
    const double tilt = deg(-18);
    // One pivot and tilt for all parts, so they can be written upright and still line up. The
    // negative angle leans the hand anticlockwise.
    auto T = [&](const Sdf& s) { return turned(s, pivot, tilt); };
    dropShadow(im, T(grow(U({glove, cuff}), 6)), 6, 6, 0.35);
    // Growing the union by 6 gives one continuous outline. The coloured parts are then painted at
    // their own size, leaving the navy visible round them but not between joined fingers.
    fill(im, T(grow(U({glove, cuff}), 6)), pal::navy);
    fill(im, T(cuff), pal::coral);
    fill(im, T(glove), pal::white);
    fill(im, T(capsule({106, 98}, {106, 114}, 2.2)), withAlpha(pal::navy, 0.8));
    fill(im, T(capsule({137, 104}, {137, 120}, 2.2)), withAlpha(pal::navy, 0.8));
    fill(im, T(capsule({74, 136}, {64, 126}, 2.2)), withAlpha(pal::navy, 0.5));
    fill(im, T(rbox({88, 40}, {8, 7}, 5)), withAlpha(pal::silver, 0.9));
    return im;
}

Image indicatorRing() {
    // White so it can be tinted per player.
    Image im(160, 160);
    const V2 c{80, 80};
    // The glow ends at radius 62 + 2 + 10 = 74, within the canvas half-width of 80.
    soft(im, outline(circle(c, 62), 2), withAlpha(pal::white, 0.35), 10);
    fill(im, circle(c, 60), withAlpha(pal::white, 0.12));
    fill(im, outline(circle(c, 62), 6), pal::white);
    return im;
}

Image whiteTile() {
    Image im(4, 4);
    // Setting the buffer directly gives opaque white up to the very edge, with no anti-aliased
    // border that would show when the tile is stretched.
    std::fill(im.px.begin(), im.px.end(), 1.0);
    return im;
}

Image confetti() {
    Image im(32, 20);
    fill(im, rbox({16, 10}, {14, 8}, 4), pal::white);
    return im;
}

Image spark() {
    // The particles' round dot: solid to half its radius, then a smooth edge to nothing at the rim.
    Image im(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double r = len({x + 0.5 - 32, y + 0.5 - 32}) / 32;
            // The fade starts at 0.55 of the radius, 17.6 px from the centre, and ends at 32 px.
            // In the corners t clamps to 1 and nothing is drawn.
            const double t = std::clamp((r - 0.55) / 0.45, 0.0, 1.0);
            im.over(size_t(y) * 64 + x, pal::white, 1 - t * t * (3 - 2 * t));
        }
    return im;
}

// Subtracting the curve's value at the rim and dividing by what is left keeps the centre at
// exactly 1 while the rim becomes 0. At half the radius the alpha is (0.368 - 0.018) / 0.982,
// about 0.36.
Image particle() {
    Image im(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const double r = len({x + 0.5 - 32, y + 0.5 - 32}) / 32;
            // Gaussian shaped, forced to exactly zero at the edge so scaled-up dots show no square.
            const double a = r >= 1 ? 0 : (std::exp(-4.0 * r * r) - std::exp(-4.0)) / (1 - std::exp(-4.0));
            im.over(size_t(y) * 64 + x, pal::white, a);
        }
    return im;
}

// ---------------------------------------------------------------------------------------------

std::vector<unsigned char> toRgba8(const Image& im) {
    std::vector<unsigned char> out(im.px.size());
    for (size_t i = 0; i < im.px.size(); i += 4) {
        const double a = std::clamp(im.px[i + 3], 0.0, 1.0);
        for (int k = 0; k < 3; ++k) {
            const double c = a > 0 ? im.px[i + size_t(k)] / a : 0.0;
            out[i + size_t(k)] = (unsigned char)std::lround(std::clamp(c, 0.0, 1.0) * 255);
        }
        out[i + 3] = (unsigned char)std::lround(a * 255);
    }
    return out;
}

// Sprite pixels kept unstretched at each side when the game draws a sprite sliced.
struct Border {
    int left, top, right, bottom;
};

bool writeBorders(const std::filesystem::path& path, const std::vector<std::pair<std::string, Border>>& borders) {
    std::ofstream out(path, std::ios::trunc);
    out << "{\n";
    for (size_t i = 0; i < borders.size(); ++i) {
        const auto& [name, b] = borders[i];
        // Names go out without JSON escaping, so they must not contain quotes or backslashes.
        out << "  \"" << name << "\": [" << b.left << ", " << b.top << ", " << b.right << ", " << b.bottom << "]"
            << (i + 1 < borders.size() ? "," : "") << "\n";
    }
    out << "}\n";
    return bool(out);
}

bool writePng(const std::filesystem::path& path, const Image& im) {
    const std::vector<unsigned char> rgba = toRgba8(im);
    // The last argument is the number of bytes per row; toRgba8 packs rows without padding. The
    // library returns 0 on failure, and the target folder has to exist already.
    return stbi_write_png(path.string().c_str(), im.w, im.h, 4, rgba.data(), im.w * 4) != 0;
}

// `s` shrunk to dw x dh: each pixel is the mean of the source pixels it covers (premultiplied).
Image shrunk(const Image& s, int dw, int dh) {
    Image out(dw, dh);
    const double kx = double(dw) / s.w, ky = double(dh) / s.h;
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            // The block of source columns for x, at least one wide. Shrinking 512 to 22, pixel 0
            // takes columns 0 to 22 and pixel 1 takes 23 to 45. Neighbouring blocks meet without
            // gaps, though their widths can differ by one.
            const int x0 = int(x / kx), x1 = std::max(x0 + 1, int((x + 1) / kx));
            const int y0 = int(y / ky), y1 = std::max(y0 + 1, int((y + 1) / ky));
            double acc[4] = {0, 0, 0, 0};
            int count = 0;
            for (int sy = y0; sy < std::min(y1, s.h); ++sy)
                for (int sx = x0; sx < std::min(x1, s.w); ++sx, ++count)
                    for (int c = 0; c < 4; ++c) acc[c] += s.px[(size_t(sy) * s.w + sx) * 4 + c];
            if (count == 0) continue;
            // Averaging premultiplied values means that transparent source pixels lower the alpha
            // without dragging the colour towards black.
            for (int c = 0; c < 4; ++c) out.px[(size_t(y) * dw + x) * 4 + c] = acc[c] / count;
        }
    return out;
}

// Every sprite shrunk into a cell of a grid over a checkerboard, in the order they were made.
Image contactSheet(const std::vector<std::pair<std::string, Image>>& sprites) {
    const int cell = 232, pad = 12, cols = 7;
    // Rounds up so that a partly filled last row still gets its space.
    const int rows = int((sprites.size() + cols - 1) / cols);
    Image sheet(cols * cell, rows * cell);
    for (int y = 0; y < sheet.h; ++y)
        for (int x = 0; x < sheet.w; ++x) {
            const double g = ((x / 16 + y / 16) % 2) ? 0.55 : 0.65;
            sheet.over(size_t(y) * sheet.w + x, {g, g, g, 1}, 1);
        }
    for (size_t n = 0; n < sprites.size(); ++n) {
        const Image& s = sprites[n].second;
        // Fits the longer side into the 208 px inside the padding. The cap at 1 means small
        // sprites are shown at their real size instead of being enlarged.
        const double k = std::min(1.0, double(cell - 2 * pad) / std::max(s.w, s.h));
        const int dw = std::max(1, int(s.w * k)), dh = std::max(1, int(s.h * k));
        const int ox = int(n % cols) * cell + (cell - dw) / 2, oy = int(n / cols) * cell + (cell - dh) / 2;
        const Image t = shrunk(s, dw, dh);
        for (int y = 0; y < dh; ++y)
            for (int x = 0; x < dw; ++x) {
                const double* q = &t.px[(size_t(y) * dw + x) * 4];
                double* d = &sheet.px[(size_t(oy + y) * sheet.w + ox + x) * 4];
                // Source-over for a source that is already premultiplied, which is why over is not
                // used here. The checkerboard is opaque, so the alpha stays 1 and needs no update.
                for (int c = 0; c < 3; ++c) d[c] = q[c] + d[c] * (1 - q[3]);
            }
    }
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    fs::path dir = "assets/sprites";
    fs::path sheetPath, iconDir;
    // An option given last without its value fails the `i + 1 < argc` test and ends in the usage
    // message with exit code 2. Of several plain arguments, the last one becomes the output
    // folder.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--sheet" && i + 1 < argc) sheetPath = argv[++i];
        else if (arg == "--icons" && i + 1 < argc) iconDir = argv[++i];
        else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "usage: gen_sprites [OUT_DIR] [--sheet SHEET.png] [--icons ICON_DIR]\n";
            return 2;
        } else dir = arg;
    }
    std::error_code ec;
    // With an error_code, failures come back as a value rather than an exception, and a folder
    // that already exists is not an error.
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        std::cerr << "gen_sprites: cannot create output folder '" << dir.string() << "': "
                  << (ec ? ec.message() : "not a directory") << "\n";
        return 1;
    }

    // The order of this list is the order of writing and of the cells in the contact sheet.
    std::vector<std::pair<std::string, Image>> sprites;
    auto add = [&](const char* name, Image im) { sprites.emplace_back(name, std::move(im)); };
    // The borders follow each picture's geometry below: the caps and corners, shadow included.
    std::vector<std::pair<std::string, Border>> borders;
    // Keys are sprite names without .png, unlike the names given to add, so a renamed sprite has
    // to be changed in both places.
    auto slice = [&](const char* name, Border b) { borders.emplace_back(name, b); };
    // Left and right borders plus the flat middle must add up to the sprite's width: 96 + 16 + 96
    // = 208. Top and bottom take the whole height, 92 + 92 = 184, so nothing is left to stretch
    // vertically. The progress bars work the same way, with 28 + 28 = 56.
    slice("button_primary", {96, 92, 96, 92});
    slice("button_secondary", {96, 92, 96, 92});
    slice("panel", {64, 64, 64, 64});
    slice("popup", {108, 108, 108, 108});
    slice("progress_bar_bg", {32, 28, 32, 28});
    slice("progress_bar_fill", {32, 28, 32, 28});
    add("button_primary.png", pill(pal::orange, pal::coral, pal::coralDark, pal::white));
    add("button_secondary.png", pill(hex(0x3FD8C3), pal::teal, pal::tealDark, pal::mint));
    add("button_round.png", buttonRound());
    add("panel.png", panel());
    add("popup.png", popup());
    add("banner_turn.png", bannerTurn());
    add("icon_settings.png", icon(gearGlyph()));
    add("icon_music_on.png", icon(musicGlyph()));
    add("icon_music_off.png", iconOff(musicGlyph()));
    add("icon_sound_on.png", icon(soundGlyph()));
    add("icon_sound_off.png", iconOff(soundGlyph()));
    add("icon_vibration_on.png", icon(vibrationGlyph()));
    add("icon_vibration_off.png", iconOff(vibrationGlyph()));
    add("icon_home.png", icon(homeGlyph()));
    add("icon_leaderboard.png", icon(leaderboardGlyph()));
    add("icon_privacy.png", icon(shieldGlyph()));
    add("icon_share.png", icon(shareGlyph()));
    add("icon_replay.png", icon(replayGlyph()));
    add("icon_next.png", icon(nextGlyph()));
    add("icon_shop.png", icon(cartGlyph()));
    add("coin.png", coin());
    add("star_empty.png", starEmpty());
    add("star_full.png", starFull());
    add("clock_ring.png", clockRing());
    add("progress_bar_bg.png", progressBg());
    add("progress_bar_fill.png", progressFill());
    add("logo.png", logo());
    add("result_win.png", resultWin());
    add("result_lose.png", resultLose());
    add("result_draw.png", resultDraw());
    add("house_ad_1.png", houseAd1());
    add("house_ad_2.png", houseAd2());
    add("ad_interstitial.png", adInterstitial());
    add("ad_banner.png", adBanner());
    add("ad_close.png", adClose());
    add("hand.png", hand());
    add("indicator_ring.png", indicatorRing());
    add("white.png", whiteTile());
    add("confetti.png", confetti());
    add("particle.png", particle());
    add("spark.png", spark());

    for (const auto& [name, im] : sprites) {
        const fs::path path = dir / name;
        // Cleared so that an old error is not reported as the cause. If the failed write sets no
        // errno, the message falls back to "write failed".
        errno = 0;
        if (!writePng(path, im)) {
            std::cerr << "gen_sprites: cannot write '" << path.string() << "': "
                      << (errno ? std::strerror(errno) : "write failed") << "\n";
            // Stops at the first failure. Sprites written before it stay in the folder, and
            // borders.json is not written by this run.
            return 1;
        }
    }
    if (!writeBorders(dir / "borders.json", borders)) {
        std::cerr << "gen_sprites: cannot write '" << (dir / "borders.json").string() << "'\n";
        return 1;
    }
    // The sheet is built only when a path was given, as the test on the left comes first.
    if (!sheetPath.empty() && !writePng(sheetPath, contactSheet(sprites))) {
        std::cerr << "gen_sprites: cannot write contact sheet '" << sheetPath.string() << "'\n";
        return 1;
    }
    if (!iconDir.empty()) {
        fs::create_directories(iconDir, ec);
        // Each icon size is averaged down straight from this 512 px picture, not from the next
        // larger icon, so blur does not build up. The 512 px icon is the picture itself.
        const Image full = logo();
        // The sizes the freedesktop icon theme and desktop shells look for, in pixels.
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
            const fs::path path = iconDir / ("icon_" + std::to_string(size) + ".png");
            if (!writePng(path, size == full.w ? full : shrunk(full, size, size))) {
                std::cerr << "gen_sprites: cannot write '" << path.string() << "'\n";
                return 1;
            }
        }
    }
    std::cout << "gen_sprites: wrote " << sprites.size() << " sprites to " << dir.string() << "\n";
    return 0;
}
