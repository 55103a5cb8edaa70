/*
 * Captures what a draw callback renders, using GL feedback mode instead of pixels, and reads
 * rectangles and bitmap-font text back from it. recordQuads points feedback at a large buffer,
 * runs the callback, parses the tokens into polygons with y flipped to count down from the
 * window's top, and rejoins driver-split triangle pairs into quads. textsOf keeps only quads that
 * draw one font cell and groups them into strings by position. A current GL context is needed for
 * the calls to work.
 */
#include "GlRecorder.h"

#include <GL/gl.h>
#include <SDL/SDL.h>
#include <algorithm>
#include <cmath>

// The least or the greatest of one coordinate over the corners; 0 with none.
static float extent(const std::vector<RecordedVertex>& corners, float RecordedVertex::*axis, bool greatest)
{
    // Starting from the first corner means no sentinel values are needed.
    float v = corners.empty() ? 0.0f : corners[0].*axis;
    for (const RecordedVertex& c : corners)
    {
        v = greatest ? std::max(v, c.*axis) : std::min(v, c.*axis);
    }
    return v;
}

float RecordedQuad::left() const
{
    return extent(corners, &RecordedVertex::x, false);
}

float RecordedQuad::right() const
{
    return extent(corners, &RecordedVertex::x, true);
}

float RecordedQuad::top() const
{
    return extent(corners, &RecordedVertex::y, false);
}

float RecordedQuad::bottom() const
{
    return extent(corners, &RecordedVertex::y, true);
}

static bool same(const RecordedVertex& a, const RecordedVertex& b)
{
    return a.x == b.x && a.y == b.y && a.s == b.s && a.t == b.t;
}

std::vector<RecordedQuad> recordQuads(const std::function<void()>& draw)
{
    // If the buffer overflows, glRenderMode returns a negative count, so the loop below reads
    // nothing.
    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);

    SDL_Surface* screen = SDL_GetVideoSurface();
    // Feedback y counts up from the window's bottom; subtracting it from the height makes y count
    // down from the top. Without a video surface, y is only negated.
    const float windowHeight = screen != nullptr ? static_cast<float>(screen->h) : 0.0f;
    std::vector<std::vector<RecordedVertex>> polygons;
    for (GLint at = 0; at < used;)
    {
        const GLint token = static_cast<GLint>(buffer[at++]);
        if (token == GL_POLYGON_TOKEN)
        {
            const GLint count = static_cast<GLint>(buffer[at++]);
            std::vector<RecordedVertex> polygon;
            // GL_3D_COLOR_TEXTURE writes 11 floats per vertex (x y z, r g b a, s t r q); z and the
            // last two texture coordinates are dropped.
            for (GLint i = 0; i < count; ++i, at += 11)
            {
                const GLfloat* v = &buffer[at];
                polygon.push_back({v[0], windowHeight - v[1], v[3], v[4], v[5], v[6], v[7], v[8]});
            }
            polygons.push_back(polygon);
        }
        else if (token == GL_PASS_THROUGH_TOKEN)
        {
            // A pass-through token carries one value.
            at += 1;
        }
        else if (token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN ||
                 token == GL_COPY_PIXEL_TOKEN)
        {
            // These tokens carry one vertex; line tokens carry two.
            at += 11;
        }
        else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN)
        {
            at += 22;
        }
        else
        {
            // An unknown token's length is unknown, so parsing stops there.
            break;
        }
    }

    std::vector<RecordedQuad> quads;
    for (size_t i = 0; i < polygons.size(); ++i)
    {
        // A quad that the driver split into two triangles, (v0 v1 v2, v0 v2 v3) or
        // (v0 v1 v3, v1 v2 v3), becomes one quad again, corners in drawing order.
        if (polygons[i].size() == 3 && i + 1 < polygons.size() && polygons[i + 1].size() == 3)
        {
            const std::vector<RecordedVertex>& a = polygons[i];
            const std::vector<RecordedVertex>& b = polygons[i + 1];
            if (same(b[0], a[0]) && same(b[1], a[2]))
            {
                quads.push_back({{a[0], a[1], a[2], b[2]}});
                ++i;
                continue;
            }
            // Example: the quad (v0 v1 v2 v3) drawn as (v0 v1 v3) and (v1 v2 v3) gives b[0]=a[1]
            // and b[2]=a[2], so the corners become a0 a1 b1 a2.
            if (same(b[0], a[1]) && same(b[2], a[2]))
            {
                quads.push_back({{a[0], a[1], b[1], a[2]}});
                ++i;
                continue;
            }
        }
        // Anything else, including a triangle with no matching partner, is kept as recorded.
        quads.push_back({polygons[i]});
    }
    return quads;
}

// A quad that draws one cell of a font picture (16 x 16 cells).
static bool isGlyph(const RecordedQuad& quad)
{
    // Sentinels outside the 0 to 1 texture range, so the first corner replaces them.
    float sMin = 2.0f, sMax = -1.0f;
    for (const RecordedVertex& corner : quad.corners)
    {
        sMin = std::min(sMin, corner.s);
        sMax = std::max(sMax, corner.s);
    }
    // One cell is 1/16 = 0.0625 of the texture wide; the width test drops quads at most one pixel
    // wide.
    return std::fabs(sMax - sMin - 0.0625f) < 0.001f && quad.right() - quad.left() > 1.0f;
}

// The byte whose cell the quad draws: column c mod 16, row c div 16.
static char glyphOf(const RecordedQuad& quad)
{
    float s = 1.0f, t = 1.0f;
    for (const RecordedVertex& corner : quad.corners)
    {
        s = std::min(s, corner.s);
        t = std::min(t, corner.t);
    }
    // Example: the least s and t are both 0.25, giving column 4 and row 4, so the byte is 4*16+4 =
    // 68.
    return static_cast<char>(std::lround(t * 16) * 16 + std::lround(s * 16));
}

// A new text starts on another row, further left, or after a gap wider than a glyph.
std::vector<std::string> textsOf(const std::vector<RecordedQuad>& quads, size_t from)
{
    std::vector<std::string> texts;
    const RecordedQuad* previous = nullptr;
    for (size_t i = from; i < quads.size(); ++i)
    {
        const RecordedQuad& quad = quads[i];
        if (!isGlyph(quad))
        {
            continue;
        }
        const float width = quad.right() - quad.left();
        // A top that moves by more than half a pixel, a left edge that does not advance, or a step
        // wider than 1.2 glyph widths each start a new string.
        if (previous == nullptr || std::fabs(quad.top() - previous->top()) > 0.5f ||
            quad.left() <= previous->left() || quad.left() - previous->left() > 1.2f * width)
        {
            texts.emplace_back();
        }
        texts.back() += glyphOf(quad);
        // Points into quads, which stays unchanged for the whole loop.
        previous = &quad;
    }
    return texts;
}
