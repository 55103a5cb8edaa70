/*
 * A text-entry menu item that, while selected, appends typed ASCII letters and digits to its label
 * and removes the last character on backspace; the label is also its value.
 */
#include "MenuItem_Input.h"

#include "Device.h"

namespace
{
bool isNameCharacter(int key)
{
    return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
}
} // namespace

MenuItem_Input::MenuItem_Input(const std::string& id, const std::string& label)
    : MenuItem(id, label), lengthLimit(12)
{
}

void MenuItem_Input::update()
{
    MenuItem::update();
    if (!selected)
        return;

    const int key = device->getLastKey();
    if (isNameCharacter(key) && label.size() <= lengthLimit)
        label += static_cast<char>(key);
    if (key == SDLK_BACKSPACE && !label.empty())
        label.erase(label.size() - 1);
}

std::string MenuItem_Input::getText() const
{
    if (!selected)
        return label;
    // The cursor blinks every 200 ticks: at tick 250 it shows, and at 450 it is a space, which
    // keeps the character count the same.
    const bool cursorShown = (device->getTicks() / 100) / 2 % 2 == 1;
    return label + (cursorShown ? "_" : " ");
}

std::string MenuItem_Input::getValue() const
{
    return label;
}
