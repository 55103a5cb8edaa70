#pragma once

#include <cstdint>
#include <string>

// Writes 8-bit RGBA rows, top row first, as a PNG. False when the file cannot be written.
bool pngSave(const std::string& file, const uint8_t* rgba, unsigned int width, unsigned int height);
