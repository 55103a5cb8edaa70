#include "GameOver.h"

#include "AudioDriver.h"
#include "Backdrop.h"
#include "Button.h"
#include "Core.h"
#include "Device.h"
#include "Font.h"
#include "Game.h"
#include "Highscore.h"
#include "Level.h"
#include "Sound.h"
#include "VideoDriver.h"

GameOver::GameOver()
    : stepSound(nullptr), enterSound(nullptr), videoDriver(nullptr), font1(nullptr), font2(nullptr),
      buttonBackground(nullptr), selection(1), phase(0.0f)
{
    AudioDriver* audio = Core::getAudioDriver();
    stepSound = audio->getSound("sounds/menu_step.wav");
    enterSound = audio->getSound("sounds/menu_enter.wav");
    videoDriver = Core::getDevice()->getVideoDriver();
    font1 = videoDriver->getFont("textures/font1.png");
    font2 = videoDriver->getFont("textures/font2.png");
    buttonBackground = videoDriver->getTexture("textures/button-bg.png", true);
}

GameOver::~GameOver() = default;

void GameOver::start()
{
    selection = 1;
}

void GameOver::update()
{
    Game* game = Core::getGame();
    Device* device = Core::getDevice();
    phase += 0.003f;

    // All three keys are read every frame, so their presses never wait for a later one.
    moveButtonSelection(device, selection, stepSound);
    if (device->wasKeyPressed(SDLK_RETURN))
    {
        enterSound->play();
        if (selection == 1)
        {
            game->initLevel(static_cast<int32_t>(game->getLevel()->getCurrentLevel()));
            game->setState(Game::STATE_PLAY, true);
        }
        else
        {
            // Returns once its own message screen is closed; this screen stays.
            game->getHighscore()->submit();
        }
    }

    // The dead player, the ants and the particles go on behind the screen.
    game->getLevel()->update();
}

void GameOver::draw()
{
    drawBackdrop(videoDriver, font1, Vec2{592.0f, 315.0f}, "game over");

    videoDriver->drawTexture(buttonBackground, Rect{296.0f, 375.0f, 592.0f, 448.0f});
    videoDriver->drawTexture(buttonBackground, Rect{593.0f, 375.0f, 888.0f, 448.0f});

    const double pulse = buttonPulse(phase);
    drawButtonText(videoDriver, font1, font2, selection == 0, pulse, 443.0f, 412.0f, "submit score");
    drawButtonText(videoDriver, font1, font2, selection == 1, pulse, 740.0f, 412.0f, "replay level");
}
