#pragma once

#include "Vec2.h"

class Font;
class VideoDriver;

// The game, dimmed, behind the screens drawn over it.

// Covers the whole window in black at alpha, then sets the colour back to opaque white.
void dimBackground(VideoDriver* videoDriver, float alpha);

// The statistics, game-over and high-score screens: the window dimmed to 0.85, then heading printed
// with font half as large again, centred on centre, in white at headingAlpha.
void drawBackdrop(VideoDriver* videoDriver, Font* font, const Vec2& centre, const char* heading,
                  float headingAlpha = 1.0f);
