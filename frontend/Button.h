#pragma once

#include "Vec2.h"

#include <cstdint>

class Device;
class Font;
class Sound;
class Texture;
class VideoDriver;

// The 298 x 74 buttons that the screens draw on "textures/button-bg.png".

// Left selects the left button (0), Right the right one (1); a change plays stepSound. Both keys
// are read, and their presses consumed, whichever button is selected.
void moveButtonSelection(Device* device, uint8_t& selection, Sound* stepSound);

// Scale of the selected button's label; phase grows by 0.003 a frame.
double buttonPulse(float phase);

// Prints text centred on (x, y) in a button-sized box under a pushed matrix: the selected button in
// selectedFont scaled by pulse, the other in plainFont unscaled.
void drawButtonText(VideoDriver* videoDriver, Font* selectedFont, Font* plainFont, bool selected,
                    double pulse, float x, float y, const char* text);

// A button on its own, as on the message box and the high-score screens: background centred on
// centre, and text on it in font scaled by pulse (the background keeps its size).
void drawPulsingButton(VideoDriver* videoDriver, Texture* background, Font* font, double pulse,
                       const Vec2& centre, const char* text);
