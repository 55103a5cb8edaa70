/*
 * A modal message box: start clears the old lines, restarts the fade-in and plays the sound, and
 * addLine then fills it. Each update advances the fade and the pulse and returns the game to play
 * on Enter or Escape, while draw sizes the box to the number of lines.
 */
#include "Message.h"

#include "AudioDriver.h"
#include "Button.h"
#include "Core.h"
#include "Device.h"
#include "Font.h"
#include "Game.h"
#include "Sound.h"
#include "VideoDriver.h"

Message::Message()
    : phase(0.0f), device(nullptr), videoDriver(nullptr), font1(nullptr), font3(nullptr),
      buttonBackground(nullptr), boxBackground(nullptr), alpha(0.0f), sound(nullptr)
{
    device = Core::getDevice();
    videoDriver = device->getVideoDriver();
    font1 = videoDriver->getFont("textures/font1.png");
    font3 = videoDriver->getFont("textures/font3.png");
    buttonBackground = videoDriver->getTexture("textures/button-bg.png", true);
    boxBackground = videoDriver->getTexture("textures/message-bg.png", true);
    sound = Core::getAudioDriver()->getSound("sounds/message.wav");
}

Message::~Message()
{
    lines.clear();
}

void Message::start()
{
    lines.clear();
    alpha = 0.0f;
    sound->play();
}

void Message::addLine(const std::string& text)
{
    lines.push_back(text);
}

void Message::update()
{
    phase += 0.003f;
    if (alpha < 1.0f)
    {
        // The fade-in takes about 25 updates of 0.04 each.
        alpha += 0.04f;
    }
    // Escape counts only when Enter did not already close the box.
    if (device->wasKeyPressed(SDLK_RETURN) || device->wasKeyPressed(SDLK_ESCAPE))
    {
        Core::getGame()->setState(Game::STATE_PLAY, true);
    }
}

void Message::draw()
{
    // The box is 30 px per line plus 210, centred on y 384: with 2 lines, half is 135, so it spans
    // 249 to 519.
    const int half = (30 * static_cast<int>(lines.size()) + 210) / 2;
    const int top = 384 - half;

    videoDriver->setColor(1.0f, 1.0f, 1.0f, alpha);
    videoDriver->drawTexture(boxBackground,
                             Rect{192.0f, static_cast<float>(top), 982.0f, static_cast<float>(384 + half)});

    videoDriver->setColor(1.0f, 1.0f, 1.0f, alpha);
    for (std::size_t i = 0; i < lines.size(); ++i)
    {
        // Lines start 60 px below the box top, with one 30 px band each.
        const int bandTop = top + 60 + 30 * static_cast<int>(i);
        IntRect band{192, bandTop, 982, bandTop + 30};
        font3->print(band, TextAlign{0, 0}, "%s", lines[i].c_str());
    }

    // half + 294 puts the button 90 px above the box's bottom edge at 384 + half.
    drawPulsingButton(videoDriver, buttonBackground, font1, buttonPulse(phase),
                      Vec2{592.0f, static_cast<float>(half + 294)}, "ok");

    // Restores full opacity so the faded alpha does not carry over to later drawing.
    videoDriver->setColor(1.0f, 1.0f, 1.0f, 1.0f);
}
