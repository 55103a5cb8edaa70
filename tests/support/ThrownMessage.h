#pragma once

#include <functional>
#include <string>

// The message of the Exception that action throws (the game throws them by pointer), "" when it
// throws none.
std::string thrownMessage(const std::function<void()>& action);
