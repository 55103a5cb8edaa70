/*
 * Provides shared key handling and drawing for the two-button screens. The selection moves with
 * the arrow keys, and each label is drawn under a pushed matrix translated to its button's centre
 * and, when selected, scaled by the pulse.
 */
#include "Button.h"

#include "Device.h"
#include "Font.h"
#include "Sound.h"
#include "VideoDriver.h"

#include <cmath>

void moveButtonSelection(Device* device, uint8_t& selection, Sound* stepSound)
{
    if (device->wasKeyPressed(SDLK_LEFT) && selection != 0)
    {
        selection = 0;
        stepSound->play();
    }
    if (device->wasKeyPressed(SDLK_RIGHT) && selection != 1)
    {
        selection = 1;
        stepSound->play();
    }
}

double buttonPulse(float phase)
{
    // The sine stays within -1 and 1, so the scale swings between 1.075 and 1.125 around 1.1; at
    // phase 0 it is exactly 1.1.
    return 1.1 + std::sin(static_cast<double>(phase) / 3.14 * 180.0) / 40.0;
}

void drawButtonText(VideoDriver* videoDriver, Font* selectedFont, Font* plainFont, bool selected,
                    double pulse, float x, float y, const char* text)
{
    videoDriver->pushMatrix();
    Vec2 centre{x, y};
    videoDriver->translate(centre);
    // The 298 x 74 box is centred on the origin, so the label's centre stays on (x, y) at any
    // scale.
    IntRect box{-149, -37, 149, 37};
    if (selected)
    {
        videoDriver->scale(Vec2{static_cast<float>(pulse), static_cast<float>(pulse)});
        selectedFont->print(box, TextAlign{0, 0}, "%s", text);
    }
    else
    {
        plainFont->print(box, TextAlign{0, 0}, "%s", text);
    }
    videoDriver->popMatrix();
}

void drawPulsingButton(VideoDriver* videoDriver, Texture* background, Font* font, double pulse,
                       const Vec2& centre, const char* text)
{
    videoDriver->pushMatrix();
    Vec2 position = centre;
    videoDriver->translate(position);
    videoDriver->drawTexture(background, Rect{-149.0f, -37.0f, 149.0f, 37.0f});
    videoDriver->scale(Vec2{static_cast<float>(pulse), static_cast<float>(pulse)});
    IntRect box{-149, -37, 149, 37};
    font->print(box, TextAlign{0, 0}, "%s", text);
    videoDriver->popMatrix();
}
