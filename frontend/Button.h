#pragma once

class Font;
class VideoDriver;

// The labels of the 298 x 74 buttons that the screens draw on "textures/button-bg.png".

// Scale of the selected button's label; phase grows by 0.003 a frame.
double buttonPulse(float phase);

// Prints text centred on (x, y) in a button-sized box under a pushed matrix: the selected button in
// selectedFont scaled by pulse, the other in plainFont unscaled.
void drawButtonText(VideoDriver* videoDriver, Font* selectedFont, Font* plainFont, bool selected,
                    double pulse, float x, float y, const char* text);
