/*
 * Draws the game's 2D picture through fixed-function OpenGL. The constructor fits a 4:3 viewport
 * into the window, and toScreen scales every position given on the logical 1024 x 768 screen to
 * viewport pixels before it reaches OpenGL. Quads go out between begin and end in the colour last
 * set, with the texture chosen by bindTexture; drawTexture wraps those steps for one picture.
 * Textures and fonts are cached by file name and owned by the driver until it is destroyed. One
 * list cursor is shared by the three resolution lookups.
 */
#include "VideoDriver.h"

#include "Core.h"
#include "Device.h"
#include "Exception.h"
#include "Font.h"
#include "PngLoader.h"
#include "Texture.h"

#include <GL/gl.h>
#include <GL/glu.h>

VideoDriver::VideoDriver(uint16_t width, uint16_t height)
    : cursor(resolutions.end()), boundTexture(nullptr), color{1.0f, 1.0f, 1.0f, 1.0f}, viewportWidth(0.0f),
      viewportHeight(0.0f)
{
    Core::log("VideoDriver: init");

    // The largest centred 4:3 area; the threshold is 1.33, so a 1.332 window takes the wide rule.
    const float w = width;
    const float h = height;
    // For example, a 1280 x 1024 window (1.25) keeps its width and gets 1280 x 960, and a 1920 x
    // 1080 window (1.78) keeps its height and gets 1440 x 1080.
    if (static_cast<double>(width) / height < 1.33)
    {
        viewportWidth = w;
        viewportHeight = 0.75 * w;
    }
    else
    {
        viewportHeight = h;
        viewportWidth = 1.333333333333 * h;
    }
    // The leftover space is split evenly on both sides, so the 1920 x 1080 window gets x = 240 and
    // y = 0.
    const float x = (w - viewportWidth) * 0.5;
    const float y = (h - viewportHeight) * 0.5;

    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    // One unit is one viewport pixel, origin top left, y downwards.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, viewportWidth, viewportHeight, 0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    glViewport(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(viewportWidth),
               static_cast<GLsizei>(viewportHeight));

    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    Core::getDevice()->swapBuffers();

    setColor(1.0f, 1.0f, 1.0f, 1.0f);
    boundTexture = nullptr;
}

VideoDriver::~VideoDriver()
{
    // Each picture's OpenGL texture is freed before its object is deleted.
    for (auto& entry : textures)
    {
        dropTexture(entry.second);
        delete entry.second;
    }
    textures.clear();
    // The fonts' textures went with the texture cache.
    for (auto& entry : fonts)
    {
        delete entry.second;
    }
    fonts.clear();
    Core::log("VideoDriver: done");
}

void VideoDriver::setColor(float r, float g, float b, float a)
{
    color[0] = r;
    color[1] = g;
    color[2] = b;
    color[3] = a;
}

void VideoDriver::toScreen(Rect& rect) const
{
    // The logical width is 1024, so sx is viewportWidth / 1024; with an 800 x 600 viewport a left
    // of 512 becomes 400. The int casts cut fractions toward zero.
    const float sx = viewportWidth * 0.0009765625f;
    const float sy = viewportHeight / 768.0f;
    rect.left = static_cast<int>(rect.left * sx);
    rect.right = static_cast<int>(rect.right * sx);
    rect.top = static_cast<int>(rect.top * sy);
    rect.bottom = static_cast<int>(rect.bottom * sy);
}

void VideoDriver::toScreen(Vec2& point) const
{
    const float sx = viewportWidth * 0.0009765625f;
    const float sy = viewportHeight / 768.0f;
    point.x = static_cast<int>(point.x * sx);
    point.y = static_cast<int>(point.y * sy);
}

void VideoDriver::begin()
{
    glBegin(GL_QUADS);
}

void VideoDriver::end()
{
    glEnd();
}

void VideoDriver::drawQuad(Rect& rect, const Rect& texRect)
{
    toScreen(rect);
    // The colour is sent with each quad, so a setColor between two quads of one begin/end block
    // still applies to the second. The corners go clockwise on screen from the top left, each
    // paired with the matching corner of texRect.
    glColor4f(color[0], color[1], color[2], color[3]);
    glTexCoord2f(texRect.left, texRect.top);
    glVertex3f(rect.left, rect.top, 0);
    glTexCoord2f(texRect.right, texRect.top);
    glVertex3f(rect.right, rect.top, 0);
    glTexCoord2f(texRect.right, texRect.bottom);
    glVertex3f(rect.right, rect.bottom, 0);
    glTexCoord2f(texRect.left, texRect.bottom);
    glVertex3f(rect.left, rect.bottom, 0);
}

void VideoDriver::bindTexture(Texture* texture)
{
    boundTexture = texture;
    if (texture == nullptr)
    {
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    else if (texture->isLoaded())
    {
        glBindTexture(GL_TEXTURE_2D, texture->getId());
    }
}

void VideoDriver::drawTexture(Texture* texture, const Rect& rect, const Rect& texRect)
{
    // These are copies because drawQuad converts its rectangle in place.
    Rect quad = rect;
    const Rect part = texRect;
    bindTexture(texture);
    begin();
    drawQuad(quad, part);
    end();
}

void VideoDriver::drawTexture(Texture* texture, const Rect& rect)
{
    // Texture coordinates 0 to 1 span the whole picture.
    drawTexture(texture, rect, {0.0f, 0.0f, 1.0f, 1.0f});
}

void VideoDriver::drawTexture(Texture* texture)
{
    // A null texture gives a 0 x 0 quad.
    const float width = texture != nullptr ? texture->getWidth() : 0.0f;
    const float height = texture != nullptr ? texture->getHeight() : 0.0f;
    drawTexture(texture, {0.0f, 0.0f, width, height});
}

void VideoDriver::pushMatrix()
{
    glPushMatrix();
}

void VideoDriver::popMatrix()
{
    glPopMatrix();
}

void VideoDriver::translate(Vec2& offset)
{
    // The translation is in viewport pixels, the projection's units. The caller's point is
    // changed, so callers that still need it pass a copy.
    toScreen(offset);
    glTranslatef(offset.x, offset.y, 0);
}

void VideoDriver::rotate(float degrees)
{
    glRotatef(degrees, 0, 0, 1);
}

void VideoDriver::scale(const Vec2& factors)
{
    // The factors are ratios, so unlike translate they need no conversion.
    glScalef(factors.x, factors.y, 1);
}

void VideoDriver::clear()
{
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
}

Texture* VideoDriver::getTexture(const std::string& file, bool repeat)
{
    const auto it = textures.find(file);
    if (it != textures.end())
    {
        return it->second;
    }
    // A failed load is cached as well, so later calls return the same unloaded texture and do not
    // try the file again.
    Texture* texture = loadTexture(file, repeat);
    textures[file] = texture;
    if (!texture->isLoaded())
    {
        Core::log("VideoDriver error: Can't load " + file);
    }
    return texture;
}

Texture* VideoDriver::loadTexture(std::string file, bool repeat)
{
    Texture* texture = new Texture(file);

    // The new name is bound before pngLoad, which loads into the currently bound texture. The
    // filters and wrap mode set here belong to that texture.
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_2D, id);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeat ? GL_REPEAT : GL_CLAMP);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeat ? GL_REPEAT : GL_CLAMP);

    pngInfo info = {0, 0, 0, 0};
    // A nonzero result means success; the picture's size is kept in 16 bits.
    if (pngLoad(file.c_str(), PNG_BUILDMIPMAPS, PNG_ALPHA, &info) != 0)
    {
        texture->set(id, static_cast<uint16_t>(info.Width), static_cast<uint16_t>(info.Height));
        Core::log("VideoDriver: " + file + " loaded (" + std::to_string(texture->getWidth()) + "x" +
                  std::to_string(texture->getHeight()) + ")");
    }
    else
    {
        // Nothing will ever bind this name again.
        glDeleteTextures(1, &id);
    }
    return texture;
}

void VideoDriver::dropTexture(Texture* texture)
{
    // This check makes a second drop, or the drop of a failed load, do nothing.
    if (texture == nullptr || !texture->isLoaded())
    {
        return;
    }
    const GLuint id = texture->getId();
    glDeleteTextures(1, &id);
    texture->reset();
    Core::log("VideoDriver: " + texture->getName() + " dropped");
}

Font* VideoDriver::getFont(const std::string& file)
{
    auto it = fonts.find(file);
    if (it == fonts.end())
    {
        // The font is cached before it is loaded, so a load that throws leaves it in the cache,
        // and the next call tries again.
        it = fonts.emplace(file, new Font(file)).first;
    }
    Font* font = it->second;
    try
    {
        if (!font->isLoaded())
        {
            font->load();
        }
    }
    catch (Exception* e)
    {
        // The exception arrives as a heap pointer and is deleted here; the font is returned
        // unloaded.
        Core::log("VideoDriver error: " + e->getMessage());
        delete e;
    }
    return font;
}

void VideoDriver::addResolution(const Resolution& resolution)
{
    // Inserting into a std::list keeps cursor valid, so a walk in progress goes on.
    resolutions.push_back(resolution);
}

static Resolution noResolution()
{
    return {0, 0, std::string()};
}

Resolution VideoDriver::firstResolution()
{
    cursor = resolutions.begin();
    // An empty list gives the empty record at once.
    return cursor != resolutions.end() ? *cursor : noResolution();
}

Resolution VideoDriver::nextResolution()
{
    // Once past the end the cursor stays there, so repeated calls keep returning the empty record.
    if (cursor != resolutions.end())
    {
        ++cursor;
    }
    return cursor != resolutions.end() ? *cursor : noResolution();
}

Resolution VideoDriver::findResolution(const std::string& name)
{
    // The cursor is left on the match, so nextResolution continues after it; with no match the
    // cursor ends at the list's end.
    for (cursor = resolutions.begin(); cursor != resolutions.end(); ++cursor)
    {
        if (cursor->name == name)
        {
            return *cursor;
        }
    }
    return noResolution();
}

const float* VideoDriver::getColor() const
{
    // This returns the array itself, so the pointer stays valid for the driver's life and reflects
    // later setColor calls.
    return color;
}
