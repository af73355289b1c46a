/*
 * Runs tweens through a real World, stepping it frame by frame and checking values, callbacks and
 * handles after chosen frames. Most tests share a fixture with one world and one cube, and use 0.1
 * s frames, so a duration maps directly to a frame count. A tween is created, optionally given an
 * ease, a delay or callbacks before its first step, and then advanced by the world's step. The
 * tests pin down timing, the moment a start value is read, the order of tweens within a frame, and
 * what killing, destruction or an exception does to a running tween.
 */
#include "engine/tween/TweenManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/tween/Tweens.h"

namespace engine {
namespace {

// Starts a linear 0 -> 3 value tween over 0.3 s from its first Update and from its first LateUpdate.
class TweenStarter : public Component {
    ENGINE_COMPONENT(TweenStarter, Component)
public:
    std::vector<float> fromUpdate, fromLateUpdate;

    void Update() override {
        // Update runs every frame, so the flag keeps this to a single tween whose recorded values
        // can be counted.
        if (startedInUpdate_) return;
        startedInUpdate_ = true;
        // The lambda holds a bare this and the tween has no target set, so the component has to
        // outlive the tween. With 0.1 s frames the values are 1, 2 and 3.
        tween::Value(0, 3, 0.3f, [this](float v) { fromUpdate.push_back(v); }).SetEase(Ease::Linear);
    }
    void LateUpdate() override {
        if (startedInLateUpdate_) return;
        startedInLateUpdate_ = true;
        tween::Value(0, 3, 0.3f, [this](float v) { fromLateUpdate.push_back(v); }).SetEase(Ease::Linear);
    }

private:
    bool startedInUpdate_ = false, startedInLateUpdate_ = false;
};
ENGINE_REGISTER_COMPONENT(TweenStarter)

class TweenTest : public ::testing::Test {
protected:
    void Step(int frames = 1) { world.StepFrames(frames, kDt); }
    TweenManager& tweens() { return world.Service<TweenManager>(); }

    static constexpr double kDt = 0.1;
    World world;
    // Members initialise in declaration order: world has to come before cube, and cube before t,
    // as each initialiser uses the one above it.
    GameObject* cube = world.CreateGameObject("Cube");
    Transform& t = *cube->transform();
};

// Tweens created between frames advance from the next frame on.
TEST_F(TweenTest, CompletesOnTheFrameWhereDelayPlusDurationIsReachedWithTheExactEndValue) {
    struct Case {
        float duration, delay;
        double dt;
        float timeScale;
        int frame;
    };
    // The frame is the first whose scaled time reaches delay plus duration. With no duration and a
    // 0.25 delay, 0.1 s frames reach 0.3 on frame 3. At scale 0.5 each frame counts for 0.05 s, so
    // 0.2 s takes 4 frames.
    const Case cases[] = {
        {0.3f, 0, 0.1, 1, 3},  // float deltas sum to just under 0.3
        {1.0f, 0, 0.1, 1, 10}, {0.5f, 0, 1.0 / 60, 1, 30}, {0.25f, 0, 0.1, 1, 3},   {0.2f, 0.3f, 0.1, 1, 5},
        {0, 0, 0.1, 1, 1},     {0, 0.25f, 0.1, 1, 3},      {0.2f, 0, 0.1, 0.5f, 4},  // scaled time
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "duration " << c.duration << " delay " << c.delay << " dt " << c.dt
                                        << " scale " << c.timeScale);
        // A world per case keeps the time scale and any leftover tween from reaching the next
        // case. The tween is created through this world's own service because the fixture's world
        // exists as well.
        World w;
        w.time().timeScale = c.timeScale;
        float value = -1;
        // Declared outside the loop because the completion callback captures it by reference to
        // record the frame in which it ran.
        int frame = 0, completedAt = -1;
        float valueAtCompletion = -1;
        w.Service<TweenManager>()
            .Value(0, 7, c.duration, [&](float v) { value = v; })
            .SetDelay(c.delay)
            .OnComplete([&] {
                completedAt = frame;
                valueAtCompletion = value;
            });
        // The limit of 100 frames turns a tween that never completes into a failed expectation
        // instead of an endless loop.
        for (frame = 1; frame <= 100 && completedAt < 0; ++frame) {
            w.Step(c.dt);
            // The completing frame is skipped because the value is rightly 7 by then. During a
            // delay the value is still the initial -1, which also passes.
            if (completedAt < 0) {
                EXPECT_LT(value, 7.0f) << "end value before completion, frame " << frame;
            }
        }
        EXPECT_EQ(completedAt, c.frame);
        // Exact comparison: the last step has to deliver the end value itself, not an
        // interpolation that lands close to it. It also shows that the value callback runs before
        // the completion callback.
        EXPECT_EQ(valueAtCompletion, 7.0f);
        EXPECT_EQ(w.Service<TweenManager>().activeCount(), 0u);
    }
}

TEST_F(TweenTest, EveryTransformTweenEndsExactlyOnItsTargetAfterItsDuration) {
    // A moved, turned and scaled parent tells world targets from local ones.
    GameObject* parent = world.CreateGameObject("Parent");
    // With a parent scale of 2, a local x of 5 lies 10 units from the parent, so Move and
    // MoveLocal to the same numbers end in different places.
    parent->transform()->setPosition({1, 2, 3});
    parent->transform()->setRotation(Quaternion::Euler(0, 90, 0));
    parent->transform()->setLocalScale({2, 2, 2});
    t.SetParent(parent->transform(), false);
    t.setLocalEulerAngles({30, 0, 0});

    const Quaternion axisTurn = Quaternion::AngleAxis(120, Vector3{1, 1, 0});
    auto near = [](const Quaternion& a, const Quaternion& b) { return Quaternion::Angle(a, b) < 0.01f; };
    struct Case {
        const char* name;
        std::function<Tween(Transform&)> start;
        std::function<bool(const Transform&)> atEnd;
    };
    const Case cases[] = {
        {"Move",
         [](Transform& x) {
             return tween::Move(x, {5, 0, 0}, 0.5f);
         },
         [](const Transform& x) {
             // World positions pass through the parent's rotation and scale and pick up rounding,
             // hence the tolerance. The local position and scale checks compare exactly.
             return Equals(x.position(), {5, 0, 0}, 1e-4f);
         }},
        {"MoveLocal",
         [](Transform& x) {
             return tween::MoveLocal(x, {5, 0, 0}, 0.5f);
         },
         [](const Transform& x) {
             return x.localPosition() == Vector3{5, 0, 0};
         }},
        {"Scale",
         [](Transform& x) {
             return tween::Scale(x, {2, 3, 4}, 0.5f);
         },
         [](const Transform& x) {
             return x.localScale() == Vector3{2, 3, 4};
         }},
        {"Rotate",
         [](Transform& x) {
             return tween::Rotate(x, {0, 45, 0}, 0.5f);
         },
         [&](const Transform& x) { return near(x.rotation(), Quaternion::Euler(0, 45, 0)); }},
        {"RotateLocal",
         [](Transform& x) {
             return tween::RotateLocal(x, {10, 20, 30}, 0.5f);
         },
         [&](const Transform& x) { return near(x.localRotation(), Quaternion::Euler(10, 20, 30)); }},
        {"RotateQuaternion", [&](Transform& x) { return tween::RotateQuaternion(x, axisTurn, 0.5f); },
         [&](const Transform& x) { return near(x.rotation(), axisTurn); }},
        {"RotateLocalQuaternion",
         [&](Transform& x) { return tween::RotateLocalQuaternion(x, axisTurn, 0.5f); },
         [&](const Transform& x) { return near(x.localRotation(), axisTurn); }},
        // World Euler of the child is (30, 90, 0): only Y moves.
        {"RotateY", [](Transform& x) { return tween::RotateY(x, 200, 0.5f); },
         [&](const Transform& x) { return near(x.rotation(), Quaternion::Euler(30, 200, 0)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one cube, so its local pose is saved here and put back at the end of the
        // loop. Without that, a case could start from the previous case's target.
        const Vector3 position = t.localPosition(), scale = t.localScale();
        const Quaternion rotation = t.localRotation();
        Tween tw = c.start(t);
        // Four frames make 0.4 s of the 0.5 s duration, so the tween must still be short of its
        // target. The fifth frame finishes it.
        Step(4);
        EXPECT_FALSE(c.atEnd(t));
        EXPECT_TRUE(tw.IsActive());
        Step();
        EXPECT_TRUE(c.atEnd(t));
        EXPECT_FALSE(tw.IsActive());
        t.setLocalPosition(position);
        t.setLocalRotation(rotation);
        t.setLocalScale(scale);
    }
}

TEST_F(TweenTest, StepCallbacksGetEachStepsValueWithOutQuadAsTheDefaultEase) {
    struct Case {
        const char* name;
        std::optional<Ease> ease;
        std::vector<float> values;
    };
    // Each 0.1 s frame is a quarter of the 0.4 s duration. The default's first value is 10 * (1 -
    // 0.75 * 0.75) = 4.375, which is OutQuad.
    const Case cases[] = {
        {"default", std::nullopt, {4.375f, 7.5f, 9.375f, 10}},
        {"linear", Ease::Linear, {2.5f, 5, 7.5f, 10}},
        {"in-quad", Ease::InQuad, {0.625f, 2.5f, 5.625f, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> values, progress;
        Tween tw = tween::Value(0, 10, 0.4f, [&](float v) { values.push_back(v); }).OnUpdate([&](float p) {
            progress.push_back(p);
        });
        if (c.ease) tw.SetEase(*c.ease);
        // Two frames more than the tween needs, so the size checks below also catch callbacks that
        // go on after completion.
        Step(6);
        ASSERT_EQ(values.size(), c.values.size());
        ASSERT_EQ(progress.size(), c.values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_NEAR(values[i], c.values[i], 1e-4f) << "step " << i;
            // OnUpdate receives the eased progress, not the elapsed fraction: the default case
            // reports 0.4375 after a quarter of the time.
            EXPECT_NEAR(progress[i], c.values[i] / 10, 1e-5f) << "step " << i;
        }
    }
}

TEST_F(TweenTest, VectorColourAndAlphaTweensInterpolateToTheirEnds) {
    std::vector<Vector3> vectors;
    std::vector<Color> colours;
    std::vector<float> alphas;
    float alpha = 0.8f;
    tween::Value(Vector3{0, 0, 0}, Vector3{2, 4, 6}, 0.2f, [&](const Vector3& v) {
        vectors.push_back(v);
    }).SetEase(Ease::Linear);
    tween::Value(Color::Clear(), Color::White(), 0.2f, [&](const Color& c) {
        colours.push_back(c);
    }).SetEase(Ease::Linear);
    // The alpha is read when the tween starts, not when it is created.
    tween::Alpha(
        *cube, [&] { return alpha; }, [&](float a) { alphas.push_back(alpha = a); }, 0, 0.2f)
        .SetEase(Ease::Linear);
    alpha = 0.6f;
    // The tweens last two frames. The third shows that nothing is delivered after the end.
    Step(3);
    ASSERT_EQ(vectors.size(), 2u);
    EXPECT_TRUE(Equals(vectors[0], {1, 2, 3}, 1e-5f));
    EXPECT_EQ(vectors[1], (Vector3{2, 4, 6}));
    ASSERT_EQ(colours.size(), 2u);
    EXPECT_TRUE(Equals(colours[0], {0.5f, 0.5f, 0.5f, 0.5f}, 1e-5f));
    EXPECT_EQ(colours[1], Color::White());
    ASSERT_EQ(alphas.size(), 2u);
    // Halfway from 0.6 to 0 is 0.3. A start read at creation, when alpha was 0.8, would give 0.4
    // here.
    EXPECT_NEAR(alphas[0], 0.3f, 1e-5f);
    EXPECT_EQ(alphas[1], 0.0f);
}

TEST_F(TweenTest, DelayedTweenStaysStillAndReadsItsStartWhenTheDelayEnds) {
    tween::Move(t, {10, 0, 0}, 0.2f).SetDelay(0.2f).SetEase(Ease::Linear);
    Step();
    EXPECT_EQ(t.position(), Vector3::Zero());
    t.setPosition({4, 0, 0});  // moved by something else during the delay
    // This frame brings the elapsed time to the 0.2 s delay with nothing left over, so the tween
    // takes x = 4 as its start and does not move yet.
    Step();
    EXPECT_NEAR(t.position().x, 4, 1e-5f);
    Step();
    // Half of the way from 4 to 10 is 7. A start captured at creation would give 5.
    EXPECT_NEAR(t.position().x, 7, 1e-4f);
    Step();
    EXPECT_EQ(t.position().x, 10);
}

TEST_F(TweenTest, TweenStartedInUpdateMovesInThatFrameAndOneStartedInLateUpdateInTheNext) {
    auto* starter = cube->AddComponent<TweenStarter>();
    // Tweens advance after Update and before LateUpdate. The tween from Update therefore gets its
    // first step in this frame, while the other is created too late for it.
    Step();
    ASSERT_EQ(starter->fromUpdate.size(), 1u);
    EXPECT_NEAR(starter->fromUpdate[0], 1, 1e-5f);
    EXPECT_TRUE(starter->fromLateUpdate.empty());
    // After three frames the Update tween has had all of its three steps, and the LateUpdate tween
    // is one step behind with two.
    Step(2);
    EXPECT_EQ(starter->fromUpdate.back(), 3);
    EXPECT_EQ(starter->fromLateUpdate.size(), 2u);
}

TEST_F(TweenTest, ZeroDurationTweenStartedByACallbackAppliesOnTheNextFrame) {
    std::vector<std::string> journal;
    tween::Value(0, 1, 0.1f, [](float) {}).OnComplete([&] {
        journal.push_back("first done");
        tween::Scale(t, Vector3::Zero(), 0).OnComplete([&] { journal.push_back("second done"); });
    });
    // The first tween completes here and its callback creates the second. A tween created while
    // tweens are being advanced waits for the next frame, even with zero duration, so the scale is
    // still one.
    Step();
    EXPECT_EQ(journal, std::vector<std::string>{"first done"});
    EXPECT_EQ(t.localScale(), Vector3::One());
    Step();
    EXPECT_EQ(journal, (std::vector<std::string>{"first done", "second done"}));
    EXPECT_EQ(t.localScale(), Vector3::Zero());
}

TEST_F(TweenTest, KillStopsWhereTheTweenIsAndCompletesOnlyWhenAsked) {
    int completions = 0;
    Tween plain = tween::MoveLocal(t, {10, 0, 0}, 1).SetEase(Ease::Linear).OnComplete([&] { ++completions; });
    Step(2);
    plain.Kill();
    EXPECT_FALSE(plain.IsActive());
    // Long enough for the one-second tween to have finished. Staying at x = 2, where two of ten
    // steps left it, shows that the kill held.
    Step(20);
    EXPECT_NEAR(t.localPosition().x, 2, 1e-4f);
    EXPECT_EQ(completions, 0);

    Tween completed = tween::Scale(t, {3, 3, 3}, 1).OnComplete([&] { ++completions; });
    Step();
    completed.Kill(true);  // at once, not at the next frame
    EXPECT_EQ(t.localScale(), (Vector3{3, 3, 3}));
    EXPECT_EQ(completions, 1);
    // The handle is already inactive, so a second completing kill must not run the callback again.
    completed.Kill(true);
    Step(20);
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, KillTweensOfEndsOnlyThatTargetsTweens) {
    GameObject* other = world.CreateGameObject("Other");
    int completions = 0;
    tween::Move(t, {1, 0, 0}, 0.5f).OnComplete([&] { ++completions; });
    tween::Scale(t, {2, 2, 2}, 0.5f).OnComplete([&] { ++completions; });
    tween::Alpha(
        *cube, [] { return 1.0f; }, [](float) {}, 0, 0.5f)
        .OnComplete([&] { ++completions; });
    // Adds 10 where the others add 1, so a final total of exactly 10 proves that the survivor
    // completed once and none of the killed tweens did.
    Tween survivor = tween::Move(*other->transform(), {1, 0, 0}, 0.5f).OnComplete([&] { completions += 10; });
    Step();
    EXPECT_EQ(tween::KillTweensOf(t), 2);  // the GameObject's alpha tween is not its Transform's
    EXPECT_FALSE(tween::IsTweening(t));
    EXPECT_TRUE(tween::IsTweening(*cube));
    EXPECT_EQ(tween::KillTweensOf(*cube), 1);
    EXPECT_TRUE(survivor.IsActive());
    Step(10);
    EXPECT_EQ(completions, 10);
    EXPECT_EQ(other->transform()->position(), (Vector3{1, 0, 0}));
}

TEST_F(TweenTest, KillAllEndsValueAndTransformTweensAndCanCompleteThem) {
    int completions = 0;
    float value = 0;
    tween::Value(0, 5, 1, [&](float v) { value = v; }).OnComplete([&] { ++completions; });
    tween::Move(t, {1, 0, 0}, 1).OnComplete([&] { ++completions; });
    Step();
    EXPECT_EQ(tween::KillAll(), 2);
    Step(20);
    EXPECT_EQ(completions, 0);
    EXPECT_LT(value, 5);

    tween::Value(0, 5, 1, [&](float v) { value = v; }).OnComplete([&] { ++completions; });
    tween::Move(t, {1, 0, 0}, 1).OnComplete([&] { ++completions; });
    // Neither tween has had a step yet. Completing them must still apply the end values and run
    // the callbacks before KillAll returns.
    EXPECT_EQ(tween::KillAll(true), 2);
    EXPECT_EQ(completions, 2);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(t.position(), (Vector3{1, 0, 0}));
    EXPECT_EQ(tweens().activeCount(), 0u);
}

TEST_F(TweenTest, DestroyedTargetEndsItsTweensQuietly) {
    int calls = 0;
    Tween move =
        tween::Move(t, {1, 0, 0}, 0.5f).OnUpdate([&](float) { ++calls; }).OnComplete([&] { ++calls; });
    Tween alpha = tween::Alpha(
                      *cube, [] { return 1.0f; }, [&](float) { ++calls; }, 0, 0.5f)
                      .OnComplete([&] { ++calls; });
    // A value tween has no object of its own. SetTarget ties it to the cube, so it ends with the
    // cube as the other two do.
    Tween value =
        tween::Value(0, 1, 0.5f, [&](float) { ++calls; }).SetTarget(*cube).OnComplete([&] { ++calls; });
    Step();
    // One call from each tween: the move's OnUpdate, the alpha setter and the value callback.
    EXPECT_EQ(calls, 3);
    world.Destroy(cube);  // at the end of the next frame
    Step();
    // Reset after the frame that destroys the cube, because the tweens may still step in that
    // frame before the destruction happens. Calls after this point count as errors.
    calls = 0;
    EXPECT_FALSE(move.IsActive());
    EXPECT_FALSE(alpha.IsActive());
    EXPECT_FALSE(value.IsActive());
    EXPECT_EQ(tweens().activeCount(), 0u);
    Step(10);
    EXPECT_EQ(calls, 0);
}

TEST_F(TweenTest, TargetDestroyedByItsOwnStepCallbackGetsNoCompletion) {
    bool completed = false;
    tween::Scale(t, Vector3::Zero(), 0.1f)
        .OnUpdate([&](float) { world.DestroyImmediate(cube); })
        .OnComplete([&] { completed = true; });
    Step(3);
    EXPECT_FALSE(completed);
}

TEST_F(TweenTest, CompletionCallbackChainsANewTweenOnTheSameObject) {
    std::vector<Vector3> ends;
    tween::RotateLocal(t, {0, 90, 0}, 0.2f).OnComplete([&] {
        ends.push_back(t.localEulerAngles());
        tween::RotateLocal(t, {18, 90, 0}, 0.2f).SetEase(Ease::OutSine).OnComplete([&] {
            ends.push_back(t.localEulerAngles());
        });
    });
    // The first turn ends on frame 2 and its callback creates the next one, which runs on frames 3
    // and 4. It is thus still active after the single step below.
    Step(2);
    ASSERT_EQ(ends.size(), 1u);
    Step();
    EXPECT_TRUE(tween::IsTweening(t));
    Step();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_TRUE(Equals(ends[0], {0, 90, 0}, 1e-3f));
    EXPECT_TRUE(Equals(ends[1], {18, 90, 0}, 1e-3f));
}

TEST_F(TweenTest, SecondTweenOnTheSameObjectWritesLastWhileBothRun) {
    tween::Move(t, {10, 0, 0}, 0.4f).SetEase(Ease::Linear);
    Step(2);
    ASSERT_NEAR(t.position().x, 5, 1e-4f);
    // The second reads its start in its first step, after the first tween's step of that frame put x at 7.5.
    tween::Move(t, {0, 0, 0}, 0.4f).SetEase(Ease::Linear);
    // Tweens step in creation order, so the second overwrites the first. From 7.5 to 0 in
    // quarters: 7.5 * 0.75 = 5.625, then 3.75, 1.875 and 0. The first tween ends at x = 10 in the
    // second of these frames, yet the second tween's 3.75 is what remains.
    const float expected[] = {5.625f, 3.75f, 1.875f, 0};
    for (float x : expected) {
        Step();
        EXPECT_NEAR(t.position().x, x, 1e-4f);
    }
    EXPECT_EQ(tweens().activeCount(), 0u);
}

TEST_F(TweenTest, CallbackMayKillEverythingAndStartAgainMidFrame) {
    int laterSteps = 0;
    bool restarted = false;
    tween::Value(0, 1, 1, [](float) {});  // created before the killer: stepped, then killed
    tween::Value(0, 1, 0, [](float) {}).OnComplete([&] {
        // Counts the two one-second tweens. The tween whose completion is running is no longer
        // counted.
        EXPECT_EQ(tween::KillAll(), 2);
        tween::Value(0, 1, 0, [](float) {}).OnComplete([&] { restarted = true; });
    });
    tween::Value(0, 1, 1, [&](float) { ++laterSteps; });  // later in the frame: never stepped
    Step();
    EXPECT_EQ(laterSteps, 0);
    EXPECT_FALSE(restarted);
    // The one active tween is the restart created inside the callback, after KillAll had returned.
    // It waits for the next frame.
    EXPECT_EQ(tweens().activeCount(), 1u);
    Step();
    EXPECT_TRUE(restarted);
    EXPECT_EQ(tweens().activeCount(), 0u);
}

TEST_F(TweenTest, CallbackThatStartsManyTweensKeepsRunningAndAllOfThemComplete) {
    int started = 0, completed = 0;
    tween::Value(0, 1, 0, [](float) {}).OnComplete([&] {
        // Enough to move the tweens' storage while this callback runs.
        for (int i = 0; i < 500; ++i) tween::Value(0, 1, 0.1f, [](float) {}).OnComplete([&] { ++completed; });
        // Uses a captured reference after the loop, so the running callback must stay valid even
        // when the tweens' storage has moved.
        started += 500;
    });
    // Frame 1 completes the outer tween and creates the 500. Frame 2 covers their whole 0.1 s
    // duration.
    Step(2);
    EXPECT_EQ(started, 500);
    EXPECT_EQ(completed, 500);
}

TEST_F(TweenTest, EulerTweensTakeTheShortestWayOnEachAxis) {
    struct Case {
        int axis;
        float from, to, halfway;  // signed degrees travelled at half time
    };
    // From 350 to 10 is +20 degrees through zero, so 10 at half time; from 0 to 270 is -90, so
    // -45. An exact half turn, such as 90 to -90, goes the positive way.
    const Case cases[] = {
        {1, 350, 10, 10}, {1, 10, 350, -10}, {1, 0, 270, -45},  {1, 90, -90, 90},
        {1, 0, 180, 90},  {0, 350, 20, 15},  {2, 10, 300, -35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "axis " << c.axis << ": " << c.from << " -> " << c.to);
        Vector3 from, to;
        from[c.axis] = c.from;
        to[c.axis] = c.to;
        t.setLocalEulerAngles(from);
        // Read back from the transform because it may report the angle in another form than the
        // one set. DeltaAngle compares modulo a full turn, so 315 and -45 count as the same angle.
        const float start = t.localEulerAngles()[c.axis];
        tween::RotateLocal(t, to, 0.2f).SetEase(Ease::Linear);
        Step();
        EXPECT_NEAR(Mathf::DeltaAngle(start, t.localEulerAngles()[c.axis]), c.halfway, 1e-2f);
        Step();
        EXPECT_NEAR(Mathf::DeltaAngle(t.localEulerAngles()[c.axis], c.to), 0, 1e-2f);
    }
}

TEST_F(TweenTest, QuaternionTweenSlerpsAlongTheShortestArc) {
    const Quaternion end = Quaternion::AngleAxis(120, Vector3{1, 1, 0});
    tween::RotateLocalQuaternion(t, end, 0.2f).SetEase(Ease::Linear);
    Step();
    // The whole arc is 120 degrees. Being 60 from both ends puts the midpoint on the shortest arc,
    // which one of the two checks alone would not prove.
    EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity(), t.localRotation()), 60, 0.05f);
    EXPECT_NEAR(Quaternion::Angle(t.localRotation(), end), 60, 0.05f);
}

TEST_F(TweenTest, ThrowingCallbackIsLoggedAndEndsOnlyItsTween) {
    ScopedLogCapture log;
    bool otherCompleted = false;
    Tween bad = tween::Value(0, 1, 0.2f, [](float) { throw std::runtime_error("boom"); });
    tween::Value(0, 1, 0.2f, [](float) {}).OnComplete([&] { otherCompleted = true; });
    // The first callback throws on its first step. Step must not let the exception out, and the
    // other tween still has to get its two steps in the same frames.
    Step(3);
    EXPECT_TRUE(log->ContainsSubstring("boom"));
    EXPECT_FALSE(bad.IsActive());
    EXPECT_TRUE(otherCompleted);
}

TEST_F(TweenTest, HandleOutlivingItsWorldDoesNothing) {
    Tween handle;
    {
        World other;
        GameObject* go = other.CreateGameObject("Go");
        handle = tween::Move(*go->transform(), {1, 0, 0}, 1);
        EXPECT_TRUE(handle.IsActive());
    }
    EXPECT_FALSE(handle.IsActive());
    // Each setter on a stale handle has to return something that can be chained further, and the
    // completing kill has no tween left to finish. A default-constructed handle is inactive in the
    // same way.
    handle.SetEase(Ease::Linear).SetDelay(1).OnComplete([] {}).Kill(true);
    EXPECT_FALSE(Tween{}.IsActive());
}

}  // namespace
}  // namespace engine
