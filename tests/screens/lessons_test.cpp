// The onboarding's lessons in the game's own onboarding scene: steer (the hand until the first move),
// then eat (a banner and the pointer over a turtle ahead until the player swallows one), then flee (a
// banner and the pointer over a rival whose ring shows danger once one comes near), one at a time
// and each once, with time running at its own pace and nothing in them that takes a press.
#include <gtest/gtest.h>

#include "flow/level_manager.h"
#include "monsters/player_controller.h"
#include "platform/render/material.h"
#include "platform/render/mesh_renderer.h"
#include "real_scene_fixture.h"
#include "screens/onboarding_lessons.h"

namespace munch::test {
namespace {

constexpr const char* kBanner = "/Canvas/InGamePanel/LessonBanner";
constexpr const char* kBannerText = "/Canvas/InGamePanel/LessonBanner/Text";

class Lessons : public RealScene {
  protected:
    void Begin() {
        store().SetInt("CurrentLevel", 0);
        world().LoadSceneNow(2);
        Step();
        lessons_ = world().Find("/Lessons")->Get<OnboardingLessons>();
        ASSERT_NE(lessons_, nullptr);
        Tap("/Canvas/StartPanel/PlayButton");
        Step(60);  // the camera takes its in-play pose
    }
    PlayerController& player() { return *LevelManager::Instance->playerObj; }
    // Steers straight on through the stick, as the bot does.
    void Steer(bool on) {
        world().input().injectedAxesActive = on;
        world().input().injectedAxes = on ? vec2(0.0f, 1.0f) : vec2(0.0f);
    }
    // Steps until `done`, at most `frames` frames; time must run at its normal pace all along.
    template <class F>
    bool StepUntil(F done, int frames) {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Step();
            EXPECT_FLOAT_EQ(world().time().timeScale, 1.0f) << "a lesson never slows time";
            EXPECT_FALSE(world().paused()) << "a lesson never pauses";
        }
        return done();
    }
    OnboardingLessons* lessons_ = nullptr;
};

TEST_F(Lessons, SteerThenEatThenFleeOneAtATimeAndOnce) {
    Begin();
    using L = OnboardingLessons::Lesson;
    EXPECT_EQ(lessons_->lesson(), L::Steer);
    EXPECT_TRUE(Active("/Canvas/JoystickPanel/SteerHint")) << "the hand teaches steering";
    EXPECT_FALSE(Active(kBanner)) << "one lesson at a time";

    // Eat: after the first move, a banner and the pointer over a turtle ahead.
    Steer(true);
    ASSERT_TRUE(StepUntil([&] { return lessons_->lesson() == L::Eat && Active(kBanner); }, 30));
    EXPECT_FALSE(Active("/Canvas/JoystickPanel/SteerHint"));
    EXPECT_EQ(Text(kBannerText), lessons_->eatText);
    Object* turtle = lessons_->pointedAt();
    ASSERT_NE(turtle, nullptr);
    EXPECT_EQ(turtle->parent(), LevelManager::Instance->turtleContainer()) << "one of the scene's turtles";
    const vec3 me = player().object()->position();
    const vec3 ahead = player().object()->rotation() * vec3(0, 0, 1);
    EXPECT_GT(glm::dot(glm::normalize(turtle->position() - me), ahead), 0.5f) << "ahead of the player";
    Step();
    const vec3 p = world().Find("/Lessons/Pointer")->position();
    EXPECT_NEAR(p.x, turtle->position().x, 0.01f);
    EXPECT_GT(p.y, turtle->position().y) << "the pointer floats over it";

    // The player swallows the turtle the lesson points at (brought to its mouth): the lesson ends
    // with the swallow. Nothing shows until danger: the scene's big rival (grown at the start) is
    // brought near (ahead, on the screen) if it is not near yet. The flee lesson's frames are
    // counted as it shows.
    Steer(false);
    PlayerController* big = lessons_->bigRival;
    ASSERT_NE(big, nullptr);
    EXPECT_GT(big->playerScore, player().playerScore) << "it starts bigger than the player";
    const int kills = player().kills;
    bool ate = false;
    int fleeFrames = 0;
    Object* rival = nullptr;
    for (int f = 0; f < 900 && lessons_->lesson() != L::Done; ++f) {
        const Object* pc = player().object();
        if (lessons_->lesson() == L::Eat) {
            Object* t = lessons_->pointedAt();
            ASSERT_NE(t, nullptr);
            t->setPosition(pc->position() + pc->rotation() * vec3(0, 0, 0.6f));
        } else if (!ate) {
            ate = true;
            EXPECT_GT(player().kills, kills) << "the eat lesson ended with a swallow";
        }
        if (lessons_->lesson() == L::AwaitDanger) {
            EXPECT_FALSE(Active(kBanner)) << "nothing until danger";
            big->object()->setPosition(pc->position() + vec3(1.5f, 0.0f, 4.0f));
        }
        if (lessons_->lesson() == L::Flee) {
            if (rival == nullptr) {
                rival = lessons_->pointedAt();
                ASSERT_NE(rival, nullptr);
                EXPECT_EQ(Text(kBannerText), lessons_->fleeText);
                EXPECT_EQ(rival->parent(), LevelManager::Instance->enemyContainer())
                    << "a rival of the scene";
                EXPECT_GT(rival->Get<PlayerController>()->playerScore, player().playerScore);
                rival->Get<PlayerController>()->playerScore = player().playerScore + 20;  // stays bigger
            }
            // Near, but held out of reach of the player: the lesson's own end is what is measured.
            rival->setPosition(pc->position() + vec3(8.0f, 0.0f, 0.0f));
            EXPECT_TRUE(Active(kBanner));
            EXPECT_EQ(lessons_->pointedAt(), rival);
            const Object* ring =
                world().Find("/Rings/Ring_" + rival->name().substr(rival->name().find('_') + 1));
            ASSERT_NE(ring, nullptr);
            EXPECT_EQ(ring->Get<MeshRenderer>()->sharedMaterial()->name(), "ring_danger")
                << "its ring: danger";
            ++fleeFrames;
        }
        Step();
        EXPECT_FLOAT_EQ(world().time().timeScale, 1.0f) << "a lesson never slows time";
        EXPECT_FALSE(world().paused()) << "a lesson never pauses";
    }
    ASSERT_NE(rival, nullptr) << "the flee lesson came";
    // It showed for its seconds of game time at the normal pace, then never again.
    EXPECT_FALSE(player().isDead);
    EXPECT_NEAR(fleeFrames, lessons_->fleeSeconds * 60.0f, 3.0f);
    EXPECT_EQ(lessons_->lesson(), L::Done);
    EXPECT_FALSE(Active(kBanner));
    rival->Get<PlayerController>()->playerScore = player().playerScore + 20;
    rival->setPosition(player().object()->position() + vec3(1.5f, 0.0f, 4.0f));
    Step(30);
    EXPECT_FALSE(Active(kBanner)) << "each lesson once";
    EXPECT_FALSE(Active("/Lessons/Pointer"));
}

// The lessons hold nothing that takes a touch or a key: no buttons, no touch targets.
TEST_F(Lessons, HoldNoButtonAndTakeNoTouch) {
    Begin();
    int elements = 0;
    std::function<void(Object*)> walk = [&](Object* o) {
        ++elements;
        EXPECT_EQ(o->Get<Button>(), nullptr) << o->path();
        if (const Image* i = o->Get<Image>()) {
            EXPECT_FALSE(i->raycastTarget) << o->path();
        }
        for (Object* c : o->children()) walk(c);
    };
    walk(world().Find("/Canvas/InGamePanel/LessonBanner"));
    walk(world().Find("/Lessons"));
    EXPECT_GE(elements, 4);
}

}  // namespace
}  // namespace munch::test
