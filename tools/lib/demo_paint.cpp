/*
 * Paints a picture from a text recipe, one operation a line, later lines over earlier ones.
 * paint_recipe resets the result and runs a RecipeParser, which splits each line into words and
 * lets Operation check the arguments and paint on a Canvas of float pixels. Most shapes hand
 * paint_shape a bounding box and an inside test; it measures how much of each pixel is covered and
 * blends the colour by that share. The size line creates the canvas and must precede all painting.
 * Bytes are made once, after the last line, and a bad line ends the run with its number in the
 * message.
 */
#include "tools/lib/demo_paint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cctype>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

namespace trk_tools {

namespace {

// The default is transparent black, which is also what a new canvas is filled with.
struct Colour {
    float r = 0, g = 0, b = 0, a = 0;  // 0..1
};

// Straight-alpha picture in floats while painting; rounded to bytes at the end.
class Canvas {
public:
    Canvas(int width, int height) : m_width(width), m_height(height), m_pixels(std::size_t(width) * height) {}

    int width() const { return m_width; }
    int height() const { return m_height; }

    // Blends `c` with weight `coverage` (0..1) over pixel (x, y).
    void blend(int x, int y, const Colour& c, float coverage) {
        // Clipping happens here, so callers may pass pixels outside the canvas.
        if (x < 0 || y < 0 || x >= m_width || y >= m_height || coverage <= 0.0f) return;
        Colour& d = m_pixels[std::size_t(y) * m_width + x];
        float sa = c.a * std::min(coverage, 1.0f);
        // Source-over blending with straight alpha. Red at alpha 0.5 over opaque blue gives oa =
        // 0.5 + 1 * 0.5 = 1 and the colour (0.5, 0, 0.5). Over an empty pixel oa is 0.5 and the
        // division by it keeps the red at full strength.
        float oa = sa + d.a * (1.0f - sa);
        // Both layers are fully transparent; dividing by oa would not give a colour.
        if (oa <= 0.0f) {
            d = Colour{};
            return;
        }
        float da = d.a * (1.0f - sa);
        d.r = (c.r * sa + d.r * da) / oa;
        d.g = (c.g * sa + d.g * da) / oa;
        d.b = (c.b * sa + d.b * da) / oa;
        d.a = oa;
    }

    // Outside the canvas this reads as transparent, which the copy operation relies on.
    Colour get(int x, int y) const {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return {};
        return m_pixels[std::size_t(y) * m_width + x];
    }
    // Replaces the pixel without blending, so a transparent colour erases what was there.
    void set(int x, int y, const Colour& c) {
        if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
        m_pixels[std::size_t(y) * m_width + x] = c;
    }

    RgbaImage to_image() const {
        RgbaImage image;
        image.width = static_cast<std::uint32_t>(m_width);
        image.height = static_cast<std::uint32_t>(m_height);
        image.rgba.resize(m_pixels.size() * 4);
        auto byte = [](float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
        for (std::size_t i = 0; i < m_pixels.size(); ++i) {
            const Colour& c = m_pixels[i];
            // A pixel whose alpha rounds to 0 gets zero colour too, so invisible pixels all come
            // out as the same four bytes.
            std::uint8_t a = byte(c.a);
            image.rgba[i * 4 + 0] = a ? byte(c.r) : 0;
            image.rgba[i * 4 + 1] = a ? byte(c.g) : 0;
            image.rgba[i * 4 + 2] = a ? byte(c.b) : 0;
            image.rgba[i * 4 + 3] = a;
        }
        return image;
    }

private:
    int m_width, m_height;
    std::vector<Colour> m_pixels;
};

using Inside = std::function<bool(float x, float y)>;

// Paints a shape given by its inside test over its bounding box, 4 x 4 samples a pixel.
void paint_shape(Canvas& canvas, float x0, float y0, float x1, float y1, const Colour& c, const Inside& inside) {
    // The box is cut to the canvas and rounded outwards. A pixel too many does no harm, since its
    // samples miss the shape; a box wholly outside gives empty loops.
    int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
    int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    int ix1 = std::min(canvas.width() - 1, static_cast<int>(std::ceil(x1)));
    int iy1 = std::min(canvas.height() - 1, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y <= iy1; ++y) {
        for (int x = ix0; x <= ix1; ++x) {
            int hits = 0;
            // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel in each direction. A
            // rectangle starting at x = 10.5 takes in the last two columns of pixel 10: 8 of 16
            // hits, a coverage of 0.5.
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    if (inside(x + (sx + 0.5f) / 4.0f, y + (sy + 0.5f) / 4.0f)) ++hits;
            canvas.blend(x, y, c, hits / 16.0f);
        }
    }
}

// Projects the point on the segment and clamps the foot to its ends, which makes the ends of a
// drawn line round. With equal end points t is 0 and the result is the distance to that point, so
// such a line becomes a dot.
float segment_distance(float px, float py, float ax, float ay, float bx, float by) {
    float dx = bx - ax, dy = by - ay;
    float len2 = dx * dx + dy * dy;
    float t = len2 > 0.0f ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0f, 1.0f) : 0.0f;
    float qx = ax + t * dx - px, qy = ay + t * dy - py;
    return std::sqrt(qx * qx + qy * qy);
}

Colour mix(const Colour& a, const Colour& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Works on whole pixels with no soft edge. Both edges are rounded and the far one is excluded, so
// areas that share an edge neither overlap nor leave a gap. Colours are blended, so translucent
// ones let the picture below show.
void gradient(Canvas& canvas, float x, float y, float w, float h, const Colour& c1, const Colour& c2, bool vertical) {
    int ix0 = std::max(0, static_cast<int>(std::lround(x)));
    int iy0 = std::max(0, static_cast<int>(std::lround(y)));
    int ix1 = std::min(canvas.width(), static_cast<int>(std::lround(x + w)));
    int iy1 = std::min(canvas.height(), static_cast<int>(std::lround(y + h)));
    // One less than the length, so that the last row reaches c2 exactly: a height of 5 gives t =
    // 0, 0.25, 0.5, 0.75, 1. The minimum of 1 avoids a division by zero for a single row.
    float span = std::max(1.0f, (vertical ? h : w) - 1.0f);
    for (int py = iy0; py < iy1; ++py) {
        for (int px = ix0; px < ix1; ++px) {
            float t = std::clamp(((vertical ? py - y : px - x)) / span, 0.0f, 1.0f);
            canvas.blend(px, py, mix(c1, c2, t), 1.0f);
        }
    }
}

// A small generator of our own, so that scattered dots are the same on every machine.
struct Scatter {
    std::uint32_t state;
    // Returns a value from 0 up to but not including 1. The unsigned state wraps at 32 bits by
    // design, and the lowest 8 bits are dropped because they repeat quickly in such a generator.
    // State 0 becomes 12345, and 12345 >> 8 = 48 gives 48 / 65536, about 0.0007.
    float next() {
        state = state * 1103515245u + 12345u;
        return static_cast<float>((state >> 8) & 0xFFFF) / 65536.0f;
    }
};

// Meant for one run: the canvas and line count carry over between lines, and the text, result and
// error string are borrowed from the caller.
class RecipeParser {
public:
    RecipeParser(std::string_view text, PaintResult& out, std::string& error) : m_text(text), m_out(out), m_error(error) {}

    bool Run() {
        std::istringstream lines{std::string(m_text)};
        std::string line;
        while (std::getline(lines, line)) {
            // Counted before blank and comment lines are skipped, so that messages match the line
            // in the source.
            ++m_line;
            if (std::size_t semi = line.find(';'); semi != std::string::npos) line.erase(semi);
            // Splitting at white space also swallows the carriage return of files with CRLF line
            // ends.
            std::istringstream words(line);
            std::vector<std::string> args;
            for (std::string w; words >> w;) args.push_back(w);
            if (args.empty()) continue;
            std::string op = args.front();
            args.erase(args.begin());
            if (!Operation(op, args)) return false;
        }
        if (!m_canvas) {
            m_error = "the recipe has no size";
            return false;
        }
        // The image is set only on success, whereas bits is stored as soon as its line is read.
        m_out.image = m_canvas->to_image();
        return true;
    }

private:
    bool Fail(const std::string& message) {
        m_error = "line " + std::to_string(m_line) + ": " + message;
        return false;
    }

    bool Number(const std::string& text, float& out) {
        char* end = nullptr;
        double v = std::strtod(text.c_str(), &end);
        // The whole word must be used up, so "12.5" passes while "12px" and "nan" fail. The limit
        // of 1e6 keeps the sum of two arguments far inside the range of an int when box edges are
        // converted later.
        if (text.empty() || *end != '\0' || !std::isfinite(v) || std::fabs(v) > 1e6) return Fail("not a number: " + text);
        out = static_cast<float>(v);
        return true;
    }

    bool ColourArg(const std::string& text, Colour& out) {
        if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return Fail("not a colour: " + text);
        std::uint32_t v = 0;
        for (std::size_t i = 1; i < text.size(); ++i) {
            char ch = text[i];
            if (!std::isxdigit(static_cast<unsigned char>(ch))) return Fail("not a colour: " + text);
            v = v * 16 + static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : (std::tolower(ch) - 'a' + 10));
        }
        // Six digits get an opaque alpha appended: #FF8000 becomes FF8000FF, that is red 1, green
        // 128 / 255, blue 0, alpha 1. Eight digits already end in their alpha.
        if (text.size() == 7) v = v << 8 | 0xFF;
        out = {((v >> 24) & 0xFF) / 255.0f, ((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f};
        return true;
    }

    // Parses the arguments against a pattern: 'n' number, 'c' colour.
    bool Args(const std::vector<std::string>& args, const std::string& pattern, std::vector<float>& numbers,
              std::vector<Colour>& colours) {
        // An exact count lets the operations index their lists without further checks. Numbers and
        // colours go into separate lists, so for "nnnnc" the colour is c[0] and not the fifth
        // entry.
        if (args.size() != pattern.size())
            return Fail("expected " + std::to_string(pattern.size()) + " arguments, got " + std::to_string(args.size()));
        for (std::size_t i = 0; i < pattern.size(); ++i) {
            if (pattern[i] == 'n') {
                float v = 0;
                if (!Number(args[i], v)) return false;
                numbers.push_back(v);
            } else {
                Colour c;
                if (!ColourArg(args[i], c)) return false;
                colours.push_back(c);
            }
        }
        return true;
    }

    bool Operation(const std::string& op, const std::vector<std::string>& args) {
        std::vector<float> n;
        std::vector<Colour> c;
        if (op == "size") {
            // A second size would replace the canvas and lose what is painted.
            if (m_canvas) return Fail("size is given twice");
            if (!Args(args, "nn", n, c)) return false;
            if (n[0] < 1 || n[0] > 4096 || n[1] < 1 || n[1] > 4096 || n[0] != std::floor(n[0]) || n[1] != std::floor(n[1]))
                return Fail("the size must be whole numbers of 1 to 4096");
            m_canvas = std::make_unique<Canvas>(static_cast<int>(n[0]), static_cast<int>(n[1]));
            return true;
        }
        // Handled before the canvas check, so it may stand before size. It does not affect
        // painting, and the last one given wins.
        if (op == "bits") {
            if (!Args(args, "n", n, c)) return false;
            if (n[0] != 24 && n[0] != 32 && n[0] != 8) return Fail("bits is 24, 32 or 8");
            m_out.bits = static_cast<int>(n[0]);
            return true;
        }
        if (!m_canvas) return Fail("size must come first");
        Canvas& cv = *m_canvas;
        if (op == "fill") {
            if (!Args(args, "c", n, c)) return false;
            // A gradient between equal colours. It blends, so a translucent fill tints the picture
            // and does not replace it.
            gradient(cv, 0, 0, float(cv.width()), float(cv.height()), c[0], c[0], true);
        } else if (op == "vgradient" || op == "hgradient") {
            if (!Args(args, "nnnncc", n, c)) return false;
            gradient(cv, n[0], n[1], n[2], n[3], c[0], c[1], op == "vgradient");
        } else if (op == "rect") {
            if (!Args(args, "nnnnc", n, c)) return false;
            float x0 = n[0], y0 = n[1], x1 = n[0] + n[2], y1 = n[1] + n[3];
            // The far edges are excluded, so of two rectangles that touch, a sample on the shared
            // edge belongs to one.
            paint_shape(cv, x0, y0, x1, y1, c[0], [=](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
        } else if (op == "roundrect") {
            if (!Args(args, "nnnnnc", n, c)) return false;
            float x0 = n[0], y0 = n[1], x1 = n[0] + n[2], y1 = n[1] + n[3];
            // A 40 x 20 box asked for a radius of 15 gets 10, half its shorter side.
            float r = std::clamp(n[4], 0.0f, std::min(n[2], n[3]) / 2.0f);
            paint_shape(cv, x0, y0, x1, y1, c[0], [=](float x, float y) {
                if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
                // (cx, cy) is the nearest point of the box shrunk by r. Along the straight sides
                // the distance to it is at most r, so the test cuts away nothing but the corners.
                float cx = std::clamp(x, x0 + r, x1 - r), cy = std::clamp(y, y0 + r, y1 - r);
                return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
            });
        } else if (op == "frame") {
            if (!Args(args, "nnnnnc", n, c)) return false;
            float x0 = n[0], y0 = n[1], x1 = n[0] + n[2], y1 = n[1] + n[3], t = n[4];
            paint_shape(cv, x0, y0, x1, y1, c[0], [=](float x, float y) {
                bool in = x >= x0 && x < x1 && y >= y0 && y < y1;
                // The border grows inwards. Once t reaches half of either side no core is left and
                // the box is painted solid.
                bool core = x >= x0 + t && x < x1 - t && y >= y0 + t && y < y1 - t;
                return in && !core;
            });
        } else if (op == "circle" || op == "ellipse") {
            bool circle = op == "circle";
            if (!Args(args, circle ? "nnnc" : "nnnnc", n, c)) return false;
            float cx = n[0], cy = n[1], rx = n[2], ry = circle ? n[2] : n[3];
            // The inside test divides by both radii.
            if (rx <= 0 || ry <= 0) return Fail("the radius must be positive");
            paint_shape(cv, cx - rx, cy - ry, cx + rx, cy + ry, c[0], [=](float x, float y) {
                float u = (x - cx) / rx, v = (y - cy) / ry;
                return u * u + v * v <= 1.0f;
            });
        } else if (op == "ring") {
            if (!Args(args, "nnnnc", n, c)) return false;
            // The width is centred on the radius: r = 10 with width 4 covers distances from 8 to
            // 12.
            float cx = n[0], cy = n[1], r = n[2], half = n[3] / 2.0f;
            paint_shape(cv, cx - r - half, cy - r - half, cx + r + half, cy + r + half, c[0], [=](float x, float y) {
                float d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
                return std::fabs(d - r) <= half;
            });
        } else if (op == "glow") {
            if (!Args(args, "nnnc", n, c)) return false;
            float cx = n[0], cy = n[1], r = n[2];
            if (r <= 0) return Fail("the radius must be positive");
            for (int y = std::max(0, int(cy - r)); y <= std::min(cv.height() - 1, int(cy + r)); ++y) {
                for (int x = std::max(0, int(cx - r)); x <= std::min(cv.width() - 1, int(cx + r)); ++x) {
                    float d = std::sqrt((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy)) / r;
                    // The weight falls off with the square: 1 at the centre, 0.25 at half the
                    // radius, 0 at the edge. It is taken once at the pixel's centre, as a soft
                    // slope needs no edge sampling.
                    if (d < 1.0f) cv.blend(x, y, c[0], (1.0f - d) * (1.0f - d));
                }
            }
        } else if (op == "line") {
            if (!Args(args, "nnnnnc", n, c)) return false;
            // The box is widened by half the thickness on every side to make room for the round
            // ends.
            float ax = n[0], ay = n[1], bx = n[2], by = n[3], half = n[4] / 2.0f;
            paint_shape(cv, std::min(ax, bx) - half, std::min(ay, by) - half, std::max(ax, bx) + half,
                        std::max(ay, by) + half, c[0],
                        [=](float x, float y) { return segment_distance(x, y, ax, ay, bx, by) <= half; });
        } else if (op == "polygon") {
            // Polygon reads its own arguments, because their count varies and a fixed pattern does
            // not fit.
            return Polygon(args);
        } else if (op == "stars") {
            if (!Args(args, "nnnnnnc", n, c)) return false;
            Scatter rng{static_cast<std::uint32_t>(n[0])};
            int count = static_cast<int>(n[1]);
            if (count < 0 || count > 100000) return Fail("the star count must be 0 to 100000");
            for (int i = 0; i < count; ++i) {
                // Each star takes four values in a fixed order: x, y, radius, alpha. Adding or
                // moving a draw would change the stars of existing recipes with the same seed.
                float x = n[2] + rng.next() * n[4], y = n[3] + rng.next() * n[5];
                float r = 0.5f + rng.next();
                Colour star = c[0];
                // Scales the given alpha by 0.4 up to 1, while the radius above runs from 0.5 to
                // 1.5 pixels.
                star.a *= 0.4f + 0.6f * rng.next();
                paint_shape(cv, x - r, y - r, x + r, y + r, star,
                            [=](float px, float py) { return (px - x) * (px - x) + (py - y) * (py - y) <= r * r; });
            }
        } else if (op == "copy") {
            if (!Args(args, "nnnnnn", n, c)) return false;
            int sx = int(n[0]), sy = int(n[1]), w = int(n[2]), h = int(n[3]), dx = int(n[4]), dy = int(n[5]);
            // The whole block is read before anything is written, so source and target may
            // overlap. Parts read from outside the canvas are transparent and erase the pixels
            // they land on.
            std::vector<Colour> block;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) block.push_back(cv.get(sx + x, sy + y));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) cv.set(dx + x, dy + y, block[std::size_t(y) * w + x]);
        } else {
            return Fail("unknown operation: " + op);
        }
        return true;
    }

    bool Polygon(const std::vector<std::string>& args) {
        // One colour plus pairs of coordinates is an odd count, and three points make 7.
        if (args.size() < 7 || args.size() % 2 == 0) return Fail("polygon takes a colour and at least three points");
        Colour colour;
        if (!ColourArg(args[0], colour)) return false;
        std::vector<float> px, py;
        for (std::size_t i = 1; i < args.size(); i += 2) {
            float x = 0, y = 0;
            if (!Number(args[i], x) || !Number(args[i + 1], y)) return false;
            px.push_back(x);
            py.push_back(y);
        }
        auto [minx, maxx] = std::minmax_element(px.begin(), px.end());
        auto [miny, maxy] = std::minmax_element(py.begin(), py.end());
        paint_shape(*m_canvas, *minx, *miny, *maxx, *maxy, colour, [&](float x, float y) {
            bool in = false;
            // j trails i by one point and starts at the last, which closes the outline.
            for (std::size_t i = 0, j = px.size() - 1; i < px.size(); j = i++) {
                // Even-odd rule: each edge crossed to the right of the sample flips the state. In
                // a square from 0 to 10 the sample (5, 5) crosses just the edge at x = 10 and is
                // inside. Where an outline overlaps itself, doubly enclosed areas stay empty. The
                // first comparison skips level edges, so py[j] - py[i] is not zero in the
                // division.
                if ((py[i] > y) != (py[j] > y) && x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i]) in = !in;
            }
            return in;
        });
        return true;
    }

    std::string_view m_text;
    PaintResult& m_out;
    std::string& m_error;
    std::unique_ptr<Canvas> m_canvas;
    int m_line = 0;
};

}  // namespace

bool paint_recipe(std::string_view recipe, PaintResult& out, std::string& error) {
    // Clears what an earlier recipe left, so bits falls back to its default and a failed recipe
    // returns no old image.
    out = PaintResult{};
    return RecipeParser(recipe, out, error).Run();
}

}  // namespace trk_tools
