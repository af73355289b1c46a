/*
 * Runs FacialAnimation in a small world and checks which texture and tint the face material shows,
 * when they change and which state the component reports. FaceRig adds the components to an
 * unplaced object, fills their fields, lets the test adjust them and only then places the object,
 * so that start-up sees the final setup. The tests then request emotions, step frames of fixed
 * length and read the result back from the material through FaceAssets. Durations are measured by
 * counting frames until a condition holds, hence the tolerances of a frame or so.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "module/expression/FaceAssets.h"
#include "module/expression/FacialAnimation.h"

namespace {

using State = FacialAnimation::EmotionState;

constexpr double kFrame = 1.0 / 64;  // exact in binary: the clock does not drift
const engine::Color kCyan8{0, 8, 8, 8};
const engine::Color kRed8{8, 0, 0, 8};

// A face object with a renderer and a FacialAnimation whose flip-books hold 4 idle, 3 thinking and 2 of every
// other state's textures, named "<state>_<index>".
struct FaceRig {
    explicit FaceRig(const std::function<void(FacialAnimation&)>& configure = {}, bool withMaterial = true,
                     bool withIdleTexture = true) {
        // The object stays out of the world until Place, because the material, the idle texture
        // and the lists must be set before the component starts. Tests read the lit start face
        // right after construction, without a step.
        engine::GameObject* go = world.CreateUnplaced("Face");
        renderer = go->AddComponent<engine::SkinnedMeshRenderer>();
        face = go->AddComponent<FacialAnimation>();
        if (withMaterial) face->emissionMaterial = assets.material;
        // The start texture is named "idle" and the flip-book entries "idle_0" and on, so a test
        // can tell the start face from the first image of the cycle.
        if (withIdleTexture) face->idleTexture = assets.Texture("idle");
        face->idleTextures = assets.FlipBook("idle", 4);
        face->pokeTextures = assets.FlipBook("poke", 2);
        face->angryTextures = assets.FlipBook("angry", 2);
        face->happytextures = assets.FlipBook("happy", 2);
        face->thinkingTextures = assets.FlipBook("thinking", 3);
        face->findingTextures = assets.FlipBook("finding", 2);
        face->talkingTextures = assets.FlipBook("talking", 2);
        face->phoneTextures = assets.FlipBook("phone", 2);
        // Runs after the defaults are filled in, so a test can clear a list or change a delay; an
        // empty function is skipped.
        if (configure) configure(*face);
        world.Place(go);
    }

    // Steps frames until `done` holds (at most `limit` seconds); answers the seconds stepped.
    double SecondsUntil(const std::function<bool()>& done, double limit = 30) {
        double elapsed = 0;
        // The condition is tested before the first step, so the answer is 0 if it already holds. A
        // timeout is not reported as such: the answer is then at least `limit`, and the callers'
        // comparisons have to catch it.
        while (!done() && elapsed < limit) {
            world.Step(kFrame);
            elapsed += kFrame;
        }
        return elapsed;
    }
    double SecondsUntilFace(const std::string& texture, double limit = 30) {
        return SecondsUntil([&] { return assets.Face() == texture; }, limit);
    }

    engine::World world;
    expression_test::FaceAssets assets;
    engine::SkinnedMeshRenderer* renderer = nullptr;
    FacialAnimation* face = nullptr;
};

void ExpectColor(const engine::Color& actual, const engine::Color& expected, const std::string& what) {
    EXPECT_FLOAT_EQ(actual.r, expected.r) << what;
    EXPECT_FLOAT_EQ(actual.g, expected.g) << what;
    EXPECT_FLOAT_EQ(actual.b, expected.b) << what;
    EXPECT_FLOAT_EQ(actual.a, expected.a) << what;
}

TEST(FacialAnimation, CreationLightsTheIdleFaceAndTheFirstFrameStartsTheIdleFlipBook) {
    FaceRig rig;
    engine::Material* m = rig.assets.material;
    EXPECT_TRUE(m->IsKeywordEnabled("_EMISSION"));
    EXPECT_EQ(m->globalIlluminationFlags(), engine::MaterialGlobalIlluminationFlags::RealtimeEmissive);
    EXPECT_EQ(rig.assets.Face(), "idle");
    ExpectColor(rig.assets.Emission(), kCyan8, "start colour");
    EXPECT_EQ(rig.renderer->sharedMaterial(), m);  // the face material itself, not a copy
    // The start face is set on creation, but the flip-book does not begin until a frame is
    // stepped.
    EXPECT_FALSE(rig.face->isPlaying);

    rig.world.Step(kFrame);
    EXPECT_EQ(rig.assets.Face(), "idle_0");
    EXPECT_TRUE(rig.face->isPlaying);
    EXPECT_EQ(rig.face->ES, State::idle);
}

TEST(FacialAnimation, WithoutMaterialOrIdleTextureItWarnsAndPlaysNothing) {
    // Each pass leaves out just one of the two: first the material with the idle texture present,
    // then the idle texture with the material present.
    for (const bool withMaterial : {false, true}) {
        // Capture must begin before the rig is built, because the warning is counted right after
        // construction, before any frame.
        engine::ScopedLogCapture log;
        FaceRig rig({}, withMaterial, !withMaterial);
        EXPECT_EQ(log->Count("Assign the emissionMaterial and idleTexture."), 1u) << withMaterial;
        EXPECT_FALSE(rig.face->enabled());
        // A request to the disabled component must change neither the state nor the face, however
        // long the world then runs.
        rig.face->SetToAngry();
        rig.world.StepSeconds(3, kFrame);
        EXPECT_EQ(rig.face->ES, State::idle);
        EXPECT_FALSE(rig.face->isPlaying);
        EXPECT_EQ(rig.assets.Face(), "");
        EXPECT_FALSE(rig.assets.material->IsKeywordEnabled("_EMISSION"));
    }
}

TEST(FacialAnimation, IdlePlaysItsFlipBookOverTwoSecondsThenPausesTenToTwentySeconds) {
    FaceRig rig;
    // Timeline of face changes over a minute: several idle cycles.
    struct Change {
        double at;
        std::string face;
    };
    std::vector<Change> changes;
    double now = 0;
    // 64 * 70 frames of 1/64 s make 70 s. A cycle takes 2 s plus at most about 20 s of pause, so
    // the third one is complete after roughly 46 s even with the longest pauses.
    for (int i = 0; i < 64 * 70; ++i) {
        rig.world.Step(kFrame);
        // Records changes only, with the time before this frame is added. The first change
        // therefore lies at 0, which does no harm since only differences are compared.
        if (changes.empty() || changes.back().face != rig.assets.Face())
            changes.push_back({now, rig.assets.Face()});
        now += kFrame;
    }
    ASSERT_GE(changes.size(), 12u);  // at least three cycles in 70 s
    double longestPause = 0;
    // Takes whole cycles of four changes; a cycle cut off by the end of the run is not checked,
    // though its first change still ends the last measured pause.
    for (size_t i = 0; i + 4 <= changes.size(); i += 4) {
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_EQ(changes[i + k].face, "idle_" + std::to_string(k));
            if (k > 0) {
                // Two seconds over four textures is 0.5 s, exactly 32 frames, so no frame of slack
                // is needed here.
                EXPECT_NEAR(changes[i + k].at - changes[i + k - 1].at, 0.5, 1e-9);
            }
        }
        if (i + 4 < changes.size()) {
            // The last texture shows for its 0.5 s, then stays through the pause.
            const double pause = changes[i + 4].at - changes[i + 3].at - 0.5;
            EXPECT_GE(pause, 10.0 - 1e-9);
            // A random pause seldom ends on a frame boundary, so the change may come up to one
            // frame after it.
            EXPECT_LE(pause, 20.0 + kFrame);
            longestPause = std::max(longestPause, pause);
        }
    }
    // The random part: all pauses at the fixed 10 s are out of reach by chance.
    EXPECT_GT(longestPause, 10.0 + kFrame);
    ExpectColor(rig.assets.Emission(), kCyan8, "idle colour");
}

TEST(FacialAnimation, OneShotEmotionsPlayOnceWithTheirTintAndFallBackToIdle) {
    struct Case {
        State state;
        const char* prefix;
        double duration;
        engine::Color tint;
    };
    const Case cases[] = {
        {State::poke, "poke", 0.85, kCyan8},
        {State::angry, "angry", 1.5, kRed8},
        {State::happy, "happy", 4.0, kCyan8},
    };
    for (const Case& c : cases) {
        FaceRig rig;
        rig.world.Step(kFrame);
        const std::string first = std::string(c.prefix) + "_0", second = std::string(c.prefix) + "_1";
        // As an animation event with an int parameter would call it.
        rig.face->gameObject()->SendMessage("ChangeEmotion", static_cast<int>(c.state));
        EXPECT_EQ(rig.face->ES, c.state);
        // No frame was stepped since the request: the first texture and its tint must appear
        // within the call itself.
        EXPECT_EQ(rig.assets.Face(), first);
        ExpectColor(rig.assets.Emission(), c.tint, first);
        // The duration is split evenly over the textures. Poke has 0.85 / 2 = 0.425 s each, which
        // is 27.2 frames, so the change shows at frame 28, or 0.4375 s, within the one frame
        // allowed.
        EXPECT_NEAR(rig.SecondsUntilFace(second), c.duration / 2, kFrame) << c.prefix;
        ExpectColor(rig.assets.Emission(), c.tint, second);
        EXPECT_NEAR(rig.SecondsUntil([&] { return rig.face->ES == State::idle; }), c.duration / 2, kFrame)
            << c.prefix;
        EXPECT_EQ(rig.assets.Face(), "idle_0") << c.prefix;
        ExpectColor(rig.assets.Emission(), kCyan8, "back to idle");
        EXPECT_TRUE(rig.face->isPlaying);
    }
}

TEST(FacialAnimation, LoopingEmotionsRepeatWithoutPauseUntilAnotherIsAskedFor) {
    struct Case {
        State state;
        const char* prefix;
        int count;
        double duration;
    };
    const Case cases[] = {
        {State::thinking, "thinking", 3, 4.233},
        {State::finding, "finding", 2, 2.18},
        {State::talking, "talking", 2, 1.3},
        {State::calling, "phone", 2, 0.5},
    };
    for (const Case& c : cases) {
        FaceRig rig;
        rig.world.Step(kFrame);
        rig.face->ChangeEmotion(c.state);
        const std::string first = std::string(c.prefix) + "_0";
        const std::string last = std::string(c.prefix) + "_" + std::to_string(c.count - 1);
        for (int pass = 0; pass < 3; ++pass) {
            // One pass is measured from the first texture to the last and back to the first. For
            // thinking, 4.233 / 3 = 1.411 s is 90.3 frames, so each texture stays 91; the pass
            // then takes about 4.266 s, 0.033 s over and within the three frames allowed.
            const double toLast = rig.SecondsUntilFace(last);
            const double toFirst = rig.SecondsUntilFace(first);
            // Each texture waits whole frames.
            EXPECT_NEAR(toLast + toFirst, c.duration, c.count * kFrame) << c.prefix << " pass " << pass;
            ExpectColor(rig.assets.Emission(), kCyan8, c.prefix);
        }
        EXPECT_EQ(rig.face->ES, c.state);

        rig.face->SetToIdle();
        EXPECT_EQ(rig.assets.Face(), "idle_0");
        // Reaching the 3 s limit is the success here: the old flip-book's first texture never came
        // back. Three seconds are 192 exact frames, so the comparison needs no slack.
        EXPECT_GE(rig.SecondsUntilFace(first, 3), 3.0) << c.prefix << " went on after the switch";
    }
}

TEST(FacialAnimation, ARepeatedRequestIsIgnoredAndTheRunningFlipBookGoesOn) {
    FaceRig rig;
    rig.world.Step(kFrame);
    rig.face->SetToPoke();
    // Still inside the first texture's 0.425 s, so poke_0 shows both before and after the second
    // request. If that request restarted the flip-book, the total measured below would be about
    // 1.15 s instead of 0.85 s.
    rig.world.StepSeconds(0.3, kFrame);
    rig.face->SetToPoke();
    EXPECT_EQ(rig.assets.Face(), "poke_0");
    EXPECT_NEAR(0.3 + rig.SecondsUntil([&] { return rig.face->ES == State::idle; }), 0.85, kFrame);

    // Idle asked for while idle plays: the cycle is not restarted.
    rig.SecondsUntilFace("idle_2");
    rig.face->SetToIdle();
    EXPECT_EQ(rig.assets.Face(), "idle_2");
    // idle_2 had only just appeared, so a full 0.5 s remains; a restarted cycle would have shown
    // idle_0 and needed 1.5 s to get here.
    EXPECT_NEAR(rig.SecondsUntilFace("idle_3"), 0.5, kFrame);
}

TEST(FacialAnimation, AStateWithoutTexturesKeepsThePreviousFace) {
    struct Case {
        const char* name;
        State state;
        std::function<void(FacialAnimation&)> configure;
    };
    const Case cases[] = {
        {"one-shot without textures", State::poke, [](FacialAnimation& f) { f.pokeTextures.clear(); }},
        {"loop without textures", State::thinking, [](FacialAnimation& f) { f.thinkingTextures.clear(); }},
        {"value outside the eight", static_cast<State>(9), {}},
    };
    for (const Case& c : cases) {
        FaceRig rig(c.configure);
        // Waits for the second image, which is neither the start face nor the first of the cycle,
        // so a kept face can't be confused with a restarted one.
        rig.SecondsUntilFace("idle_1");
        rig.face->ChangeEmotion(c.state);
        EXPECT_FALSE(rig.face->isPlaying) << c.name;
        // Longer than an idle cycle with its longest pause, about 22 s, so an idle flip-book that
        // was still running would have changed the face by now.
        rig.world.StepSeconds(30, kFrame);
        EXPECT_EQ(rig.assets.Face(), "idle_1") << c.name;
        EXPECT_EQ(rig.face->ES, c.state) << c.name << ": never back to idle by itself";
    }

    // Without an idle flip-book the start face stays.
    FaceRig bare([](FacialAnimation& f) { f.idleTextures.clear(); });
    bare.world.StepSeconds(30, kFrame);
    EXPECT_EQ(bare.assets.Face(), "idle");
    EXPECT_FALSE(bare.face->isPlaying);
}

}  // namespace

namespace {

// A scene switch or a mode deactivates the face's object and so ends its flip-book task.
TEST(FacialAnimation, AfterADeactivationTheFaceChangesAgain) {
    struct Case {
        const char* name;
        State cutShort;
        std::string nextFace;  // what shows again after reactivation
    };
    // A poke is a one-shot and gives way to idle after the interruption, while talking is a loop
    // and starts again from its first texture.
    for (const Case& c : {Case{"a poke cut short", State::poke, "idle_0"},
                          Case{"talking cut short", State::talking, "talking_0"},
                          Case{"an idle cycle cut short", State::idle, "idle_0"}}) {
        SCOPED_TRACE(c.name);
        // A fixed pause of 1 s without the random part keeps the wait for the next idle cycle well
        // below the limit used further down.
        FaceRig rig([](FacialAnimation& f) {
            f.delayBetweenCycles = 1;
            f.randomDelayVariance = 0;
        });
        rig.world.Step(kFrame);
        rig.face->ChangeEmotion(c.cutShort);
        // One more frame, so that the deactivation hits a flip-book that is already under way.
        rig.world.Step(kFrame);
        rig.face->gameObject()->SetActive(false);
        rig.world.StepFrames(10, kFrame);
        rig.face->gameObject()->SetActive(true);
        // Clears the map so that the expected face has to be set anew; the texture left from
        // before the deactivation may have the same name and would end the wait at once.
        rig.assets.material->SetTexture("_EmissionMap", nullptr);
        // A result below the limit means the face did appear, since a timeout answers at least 20.
        EXPECT_LT(rig.SecondsUntilFace(c.nextFace, 20), 20) << "the face stayed frozen";
        rig.face->ChangeEmotion(State::angry);  // and emotions are taken again
        EXPECT_LT(rig.SecondsUntilFace("angry_0", 2), 2);
    }
}

}  // namespace
