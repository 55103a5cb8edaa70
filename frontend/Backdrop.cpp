/*
 * Provides screen-wide helpers for the overlay screens: a translucent black quad over the whole
 * logical screen, then a heading drawn under its own pushed matrix.
 */
#include "Backdrop.h"

#include "Font.h"
#include "VideoDriver.h"

void dimBackground(VideoDriver* videoDriver, float alpha)
{
    videoDriver->setColor(0.0f, 0.0f, 0.0f, alpha);
    videoDriver->drawTexture(nullptr, Rect{0.0f, 0.0f, 1024.0f, 768.0f});
    videoDriver->setColor(1.0f, 1.0f, 1.0f, 1.0f);
}

void drawBackdrop(VideoDriver* videoDriver, Font* font, const Vec2& centre, const char* heading,
                  float headingAlpha)
{
    dimBackground(videoDriver, 0.85f);
    videoDriver->setColor(1.0f, 1.0f, 1.0f, headingAlpha);
    videoDriver->pushMatrix();
    // translate turns its argument into pixels.
    Vec2 position = centre;
    videoDriver->translate(position);
    videoDriver->scale(Vec2{1.5f, 1.5f});
    // The box is 1024 x 40 and centred on the origin, so after the translate and scale the heading
    // is centred on centre.
    IntRect box{-512, -20, 512, 20};
    font->print(box, TextAlign{0, 0}, "%s", heading);
    videoDriver->popMatrix();
}
