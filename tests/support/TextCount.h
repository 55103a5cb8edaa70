#pragma once

#include <string>

// How often part stands in text, counted without overlaps.
int countOf(const std::string& text, const std::string& part);
// How many lines of text (split at "\n") are exactly line.
int countLines(const std::string& text, const std::string& line);
// How many lines of text hold part.
int countLinesWith(const std::string& text, const std::string& part);
