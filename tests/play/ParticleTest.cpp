// Pickup particles: how long each kind lives and how the manager blends them.
#include "Core.h"
#include "Device.h"
#include "Harness.h"
#include "OneLevelFixture.h"
#include "ParticleManager.h"
#include "Particle_Apple.h"
#include "Particle_BonusStar.h"
#include "TestPictures.h"
#include "Vec2.h"
#include "VideoDriver.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/stat.h>

namespace
{
// A running game whose particle pictures are flat grey at half strength (0x80).
class ParticleGame
{
  public:
    // The work directory, with its textures, is written while the harness member is being
    // initialised, so the harness starts over a directory that already holds the grey pictures.
    ParticleGame() : harness(workDir()) {}

    static std::string workDir()
    {
        // A level of one row, three cells wide: the player between two walls.
        const std::string dir =
            makeWorkDir(OneLevelFixture::files("3 1\ntileset1\nnone.ogg\n#p#\n0\n"), false);
        mkdir((dir + "/textures").c_str(), 0755);
        // Each picture is 64 by 64 and every pixel is 0x808080FF, which is grey 0x80 in each
        // colour channel and fully opaque.
        for (const char* name : {"part1.png", "part2.png", "part3.png"})
            writePicture(dir + "/textures/" + name, 64, 64, [](unsigned, unsigned) { return 0x808080FFu; });
        return dir;
    }

    Harness harness;
};

// Red channel of the back buffer at a logical point (one unit is one pixel here).
int redAt(int x, int y)
{
    unsigned char rgba[4] = {0, 0, 0, 0};
    glReadBuffer(GL_BACK);
    // OpenGL counts rows from the bottom, so the logical y is flipped against a 768-row buffer: y
    // = 300 reads row 467.
    glReadPixels(x, 768 - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return rgba[0];
}

void clearToDarkGrey()
{
    // A quarter of 255 puts about 0x40 in the red channel, the background that the expectations
    // below add to.
    glClearColor(0.25f, 0.25f, 0.25f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}
} // namespace

struct LifeCase
{
    const char* name;
    std::function<Particle*()> make;
    int updates; // the update that removes it
};

// Lets gtest print a failing case by its name instead of the struct's raw bytes.
void PrintTo(const LifeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParticleLifeTest : public ::testing::TestWithParam<LifeCase>
{
};

TEST_P(ParticleLifeTest, RemovedInTheUpdateItFadesOut)
{
    ParticleGame game;
    ParticleManager manager;
    manager.add(GetParam().make());
    int updates = 0;
    // The cap of 100 keeps a particle that never goes away from hanging the test; it then fails
    // with updates at 100.
    while (!manager.getParticles().empty() && updates < 100)
    {
        manager.update();
        ++updates;
    }
    // The count includes the update that emptied the list, so a glow removed in its 18th update
    // leaves updates at 18.
    EXPECT_EQ(updates, GetParam().updates);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ParticleLifeTest,
                         ::testing::Values(LifeCase{"Glow",
                                                    [] {
                                                        return new Particle_Bonus(Vec2{0, 0});
                                                    },
                                                    18},
                                           LifeCase{"AppleGlow",
                                                    [] {
                                                        return new Particle_Apple(Vec2{0, 0});
                                                    },
                                                    18},
                                           LifeCase{"Star",
                                                    [] {
                                                        return new Particle_BonusStar(Vec2{0, 0});
                                                    },
                                                    28}),
                         [](const ::testing::TestParamInfo<LifeCase>& info)
                         { return std::string(info.param.name); });

TEST(ParticleTest, DrawnAdditivelyThenBlendingIsNormalAgain)
{
    ParticleGame game;
    ParticleManager manager;
    manager.add(new Particle_Bonus(Vec2{300, 300}));
    manager.add(new Particle_Bonus(Vec2{300, 300}));
    manager.add(new Particle_Bonus(Vec2{600, 300}));
    clearToDarkGrey();
    manager.draw();
    // The 0x40 background plus 0.6 of grey 0x80, twice over where two glows overlap.
    EXPECT_NEAR(redAt(300, 300), 0x40 + 2 * 0x4D, 3);
    // 0.6 of 0x80 is 76.8, about 0x4D (77), so one glow gives 64 + 77 = 141 and the overlap gives
    // 64 + 154 = 218.
    EXPECT_NEAR(redAt(600, 300), 0x40 + 0x4D, 3);

    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    // After the manager has drawn, the blend factors must be back at ordinary alpha mixing.
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);

    // A picture drawn after them mixes with what lies under it instead of adding to it.
    VideoDriver* videoDriver = Core::getDevice()->getVideoDriver();
    videoDriver->setColor(1.0f, 1.0f, 1.0f, 0.6f);
    videoDriver->drawTexture(videoDriver->getTexture("textures/part2.png", true), Rect{800, 100, 900, 200},
                             Rect{0, 0, 1, 1});
    // The colour is reset so nothing drawn later is dimmed.
    videoDriver->setColor(1.0f, 1.0f, 1.0f, 1.0f);
    // Mixing instead of adding: 0x40 × 0.4 + 0x80 × 0.6 = 25.6 + 76.8 = about 102.
    EXPECT_NEAR(redAt(850, 150), 0x40 * 0.4 + 0x80 * 0.6, 3);
}
