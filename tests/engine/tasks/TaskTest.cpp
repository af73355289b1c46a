#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/log/Log.h"
#include "engine/tasks/Task.h"

namespace engine {
namespace {

class Runner : public Component {
    ENGINE_COMPONENT(Runner, Component)
public:
    std::vector<std::string> events;
    int invoked = 0;

    static void Describe(TypeBuilder<Runner>& t) {
        t.Method("Tick", &Runner::Tick).Method("Sequence", &Runner::Sequence);
    }
    void Tick() { ++invoked; }

    Task Sequence() {
        events.push_back("begin@" + std::to_string(Time::frameCount()));
        co_await NextFrame{};
        events.push_back("next@" + std::to_string(Time::frameCount()));
        co_await WaitForSeconds{0.5f};
        events.push_back("seconds@" + std::to_string(Time::frameCount()));
        co_await WaitForEndOfFrame{};
        events.push_back("eof@" + std::to_string(Time::frameCount()));
    }

    Task Child(int& stage) {
        stage = 1;
        co_await NextFrame{};
        stage = 2;
    }
    Task Parent(int& stage, bool& done) {
        co_await Child(stage);
        done = true;
    }
    Task Immediate(bool& done) {
        co_await Child0();
        done = true;
    }
    Task Child0() { co_return; }
};
ENGINE_REGISTER_COMPONENT(Runner)

// Logs its hooks and the waits it is given, each with the frame it ran in.
class FrameLog : public Component {
    ENGINE_COMPONENT(FrameLog, Component)
public:
    std::vector<std::string> events;
    std::int64_t startTasksIn = -1;  // the frame whose Update starts WaitsFromUpdate

    static void Describe(TypeBuilder<FrameLog>& t) { t.Method("Note", &FrameLog::Note); }
    void Record(const std::string& what) {
        events.push_back(what + "@" + std::to_string(Time::frameCount()));
    }
    void Note() { Record("invoke"); }
    void Update() override {
        Record("update");
        if (Time::frameCount() == startTasksIn) {
            StartCoroutine(Wait(NextFrame{}, "next"));
            StartCoroutine(Wait(WaitForSeconds{0}, "seconds"));
            StartCoroutine(Wait(WaitForEndOfFrame{}, "eof"));
        }
    }
    void LateUpdate() override { Record("late"); }

    template <class W>
    Task Wait(W wait, std::string what) {
        co_await wait;
        Record(what);
    }
    // Resumed by the scheduler, starts a task of its own that waits a frame.
    Task StartsAnother() {
        co_await NextFrame{};
        Record("outer");
        StartCoroutine(Wait(NextFrame{}, "inner"));
    }
};
ENGINE_REGISTER_COMPONENT(FrameLog)

// Flags its destruction so tests can see RAII in an abandoned task's frame.
struct Guard {
    bool* released;
    explicit Guard(bool* r) : released(r) {}
    Guard(const Guard&) = delete;
    ~Guard() { *released = true; }
};

class TaskTest : public ::testing::Test {
protected:
    World world;
    GameObject* go = world.CreateGameObject("Owner");
    Runner* runner = go->AddComponent<Runner>();
};

TEST_F(TaskTest, WaitsResumeInTheirPhasesAndFrames) {
    world.Step(0.1);  // frame 1
    runner->StartCoroutine(runner->Sequence());
    EXPECT_EQ(runner->events, (std::vector<std::string>{"begin@1"}));
    world.StepFrames(8, 0.1);  // frames 2..9
    // next frame = 2; 0.5 s after frame 2's time (0.2 s) is due at 0.7 s = frame 7; end of that same frame.
    EXPECT_EQ(runner->events, (std::vector<std::string>{"begin@1", "next@2", "seconds@7", "eof@7"}));
}

TEST_F(TaskTest, NestedTaskRunsToItsEndBeforeTheParentGoesOn) {
    int stage = 0;
    bool done = false;
    runner->StartCoroutine(runner->Parent(stage, done));
    EXPECT_EQ(stage, 1);
    EXPECT_FALSE(done);
    world.Step(0.1);
    EXPECT_EQ(stage, 2);
    EXPECT_TRUE(done);
    EXPECT_EQ(world.tasks().TaskCount(), 0u);
}

TEST_F(TaskTest, TaskWithNothingToWaitForFinishesInTheStartingFrame) {
    bool done = false;
    Coroutine c = runner->StartCoroutine(runner->Immediate(done));
    EXPECT_TRUE(done);
    EXPECT_FALSE(c.Running());
}

TEST_F(TaskTest, OwnerDestroyedDuringAWaitEndsTheTaskAndReleasesItsFrame) {
    bool released = false, resumed = false;
    auto body = [](bool* rel, bool* res) -> Task {
        Guard g(rel);
        co_await WaitForSeconds{1.0f};
        *res = true;
    };
    Coroutine c = runner->StartCoroutine(body(&released, &resumed));
    EXPECT_TRUE(c.Running());
    world.Destroy(go);
    world.Step(0.1);
    EXPECT_TRUE(released);
    world.StepSeconds(2.0);
    EXPECT_FALSE(resumed);
    EXPECT_FALSE(c.Running());
}

Task CountFrames(int* n, bool* released) {
    Guard g(released);
    for (;;) {
        ++*n;
        co_await NextFrame{};
    }
}

TEST_F(TaskTest, DeactivatingTheOwnersObjectOrAParentEndsItsTasksForGood) {
    GameObject* parent = world.CreateGameObject("Parent");
    go->transform()->SetParent(parent->transform());
    struct Case {
        const char* name;
        GameObject* deactivated;
    };
    for (const Case& c : {Case{"the owner's object", go}, Case{"its parent", parent}}) {
        SCOPED_TRACE(c.name);
        int ticks = 0;
        bool released = false;
        const Coroutine task = runner->StartCoroutine(CountFrames(&ticks, &released));
        world.StepFrames(3);
        EXPECT_EQ(ticks, 4);
        c.deactivated->SetActive(false);
        EXPECT_FALSE(task.Running());
        world.Step(1.0 / 60);
        EXPECT_TRUE(released);  // its frame is gone, with what it held
        c.deactivated->SetActive(true);
        world.StepFrames(3);
        EXPECT_EQ(ticks, 4);  // reactivation does not bring it back
    }
}

TEST_F(TaskTest, DisablingTheComponentAloneLetsItsTasksRunOn) {
    int ticks = 0;
    bool released = false;
    const Coroutine task = runner->StartCoroutine(CountFrames(&ticks, &released));
    runner->setEnabled(false);
    world.StepFrames(3);
    EXPECT_EQ(ticks, 4);
    EXPECT_TRUE(task.Running());
    // A disabled component on an object being deactivated loses its tasks all the same.
    go->SetActive(false);
    EXPECT_FALSE(task.Running());
}

TEST_F(TaskTest, StartingATaskOnAnInactiveObjectStartsNothingAndWarns) {
    ScopedLogCapture log;
    go->SetActive(false);
    int ticks = 0;
    bool released = false;
    const Coroutine task = runner->StartCoroutine(CountFrames(&ticks, &released));
    EXPECT_EQ(ticks, 0);  // not even up to its first wait
    EXPECT_FALSE(task.Running());
    EXPECT_TRUE(log->Contains("Task not started: the object 'Owner' is inactive"));
    go->SetActive(true);
    world.StepFrames(2);
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(world.tasks().TaskCount(), 0u);
}

TEST_F(TaskTest, WaitUntilAndPolledOperationsAreCheckedOncePerFrame) {
    struct Op {
        bool done = false;
        bool IsDone() const { return done; }
    };
    Op op;
    int checks = 0;
    bool finished = false;
    auto body = [](Op* o, int* n, bool* fin) -> Task {
        co_await WaitUntil{[n] { return ++*n >= 3; }};
        co_await *o;
        *fin = true;
    };
    runner->StartCoroutine(body(&op, &checks, &finished));
    EXPECT_EQ(checks, 1);  // checked at once
    world.StepFrames(2);
    EXPECT_EQ(checks, 3);
    world.StepFrames(2);
    EXPECT_FALSE(finished);
    op.done = true;
    world.Step(0.1);
    EXPECT_TRUE(finished);
}

TEST_F(TaskTest, WaitingForAnotherComponentsTaskSurvivesTheWaiterDying) {
    GameObject* other = world.CreateGameObject("Other");
    auto* waiter = other->AddComponent<Runner>();
    bool ownerDone = false, waiterResumed = false;
    auto longTask = [](bool* d) -> Task {
        co_await WaitForSeconds{0.3f};
        *d = true;
    };
    auto waitFor = [](Runner* owner, Task t, bool* resumed) -> Task {
        co_await owner->StartCoroutine(std::move(t));
        *resumed = true;
    };
    waiter->StartCoroutine(waitFor(runner, longTask(&ownerDone), &waiterResumed));
    world.Destroy(other);
    world.StepSeconds(0.5);
    EXPECT_TRUE(ownerDone);  // belongs to its owner, not to the one that waited
    EXPECT_FALSE(waiterResumed);
}

TEST_F(TaskTest, InvokeCallsByNameAfterTheDelayAndCanBeCancelled) {
    runner->Invoke("Tick", 0.25f);
    EXPECT_TRUE(runner->IsInvoking("Tick"));
    world.StepFrames(2, 0.1);
    EXPECT_EQ(runner->invoked, 0);
    world.Step(0.1);
    EXPECT_EQ(runner->invoked, 1);
    EXPECT_FALSE(runner->IsInvoking("Tick"));

    runner->Invoke("Tick", 0.1f);
    runner->CancelInvoke("Tick");
    world.StepFrames(3, 0.1);
    EXPECT_EQ(runner->invoked, 1);
}

// Cancelling an owner's last invoke keeps its running tasks' record (here its one task, in the first slot),
// so deactivating the object still ends them.
TEST_F(TaskTest, CancellingTheLastInvokeKeepsTheOwnersTasksStoppable) {
    const Coroutine c = runner->StartCoroutine(runner->Sequence());
    runner->Invoke("Tick", 1.0f);
    runner->CancelInvoke("Tick");
    go->SetActive(false);
    EXPECT_FALSE(c.Running());
    world.StepFrames(10, 0.1);
    EXPECT_EQ(runner->events, (std::vector<std::string>{"begin@0"}));
}

TEST_F(TaskTest, FinishedInvokesLeaveTheOwnersLifeTokensBalanced) {
    auto* other = world.CreateGameObject("Other")->AddComponent<Runner>();
    const auto refs = [](Runner* r) { return r->lifeToken()->refs; };
    const auto before = refs(other);
    runner->Invoke("Tick", 0.05f);  // fires first, so the other's record is kept while this one is removed
    other->Invoke("Tick", 0.3f);
    world.StepSeconds(0.5, 0.1);
    EXPECT_EQ(runner->invoked, 1);
    EXPECT_EQ(other->invoked, 1);
    EXPECT_EQ(refs(other), before);
}

TEST_F(TaskTest, TaskMethodsStartByName) {
    world.Step(0.1);
    runner->StartCoroutine("Sequence");
    ASSERT_EQ(runner->events.size(), 1u);
    ScopedLogCapture log;
    runner->StartCoroutine("Missing");
    EXPECT_EQ(log->CountLevel(LogLevel::Error), 1u);
}

TEST_F(TaskTest, ExceptionInATaskIsLoggedAndEndsOnlyThatTask) {
    ScopedLogCapture log;
    auto body = []() -> Task {
        co_await NextFrame{};
        throw std::runtime_error("boom");
    };
    Coroutine c = runner->StartCoroutine(body());
    world.Step(0.1);
    EXPECT_FALSE(c.Running());
    EXPECT_TRUE(log->ContainsSubstring("boom"));
    world.Step(0.1);  // the world goes on
}

TEST_F(TaskTest, AFrameResumesEachKindOfWaitInItsPlace) {
    auto* log = world.CreateGameObject("Log")->AddComponent<FrameLog>();
    world.Step(0.1);  // frame 1
    log->events.clear();
    log->StartCoroutine(log->Wait(WaitForEndOfFrame{}, "eof"));
    log->StartCoroutine(log->Wait(WaitForSeconds{0.05f}, "seconds"));
    log->StartCoroutine(log->Wait(NextFrame{}, "next"));
    log->Invoke("Note", 0.05f);
    world.Step(0.1);
    EXPECT_EQ(log->events,
              (std::vector<std::string>{"update@2", "next@2", "seconds@2", "invoke@2", "late@2", "eof@2"}));
}

TEST_F(TaskTest, WaitsBegunDuringAFrameResumeNoEarlierThanTheNextOne) {
    auto* log = world.CreateGameObject("Log")->AddComponent<FrameLog>();
    log->startTasksIn = 2;
    world.Step(0.1);  // frame 1
    log->StartCoroutine(log->StartsAnother());
    world.StepFrames(3, 0.1);  // frames 2..4
    const std::vector<std::string> expected{
        "update@1", "update@2", "outer@2",  // the task started by a resumed one waits for frame 3
        "eof@2",                            // the end of the frame whose update began the wait
        "update@3", "next@3",   "inner@3", "seconds@3", "update@4"};
    std::vector<std::string> seen;
    for (const auto& e : log->events) {
        if (e.rfind("late", 0) != 0) seen.push_back(e);
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(TaskTest, ARepeatingInvokeRunsEachIntervalAtMostOnceAFrameUntilCancelled) {
    auto* log = world.CreateGameObject("Log")->AddComponent<FrameLog>();
    const auto notes = [log] {
        std::vector<std::string> seen;
        for (const auto& e : log->events) {
            if (e.rfind("invoke", 0) == 0) seen.push_back(e);
        }
        return seen;
    };
    log->InvokeRepeating("Note", 0.25f, 0.375f);
    runner->InvokeRepeating("Tick", 0, 0.03125f);  // due several times within each frame
    world.StepFrames(8, 0.125);
    EXPECT_EQ(notes(), (std::vector<std::string>{"invoke@2", "invoke@5", "invoke@8"}));
    EXPECT_EQ(runner->invoked, 8);
    EXPECT_TRUE(log->IsInvoking("Note"));
    log->CancelInvoke("Note");
    runner->CancelInvoke();
    EXPECT_FALSE(log->IsInvoking("Note"));
    EXPECT_FALSE(runner->IsInvoking("Tick"));
    world.StepFrames(8, 0.125);
    EXPECT_EQ(notes().size(), 3u);
    EXPECT_EQ(runner->invoked, 8);
}

TEST_F(TaskTest, AnEndedTasksHandleNeverReachesTheTaskStartedInItsPlace) {
    int firstTicks = 0, secondTicks = 0;
    bool firstReleased = false, secondReleased = false;
    const Coroutine first = runner->StartCoroutine(CountFrames(&firstTicks, &firstReleased));
    runner->StopCoroutine(first);
    world.Step(0.1);
    EXPECT_TRUE(firstReleased);
    const Coroutine second = runner->StartCoroutine(CountFrames(&secondTicks, &secondReleased));
    EXPECT_FALSE(first.Running());
    EXPECT_TRUE(second.Running());
    runner->StopCoroutine(first);  // stale: leaves the new task alone
    world.StepFrames(2, 0.1);
    EXPECT_TRUE(second.Running());
    EXPECT_EQ(secondTicks, 3);
    EXPECT_EQ(firstTicks, 1);
}

TEST_F(TaskTest, ATaskThatStopsItselfRunsOnlyToItsNextWait) {
    bool released = false, after = false;
    auto body = [](Runner* self, bool* rel, bool* aft) -> Task {
        Guard g(rel);
        co_await NextFrame{};
        self->StopAllCoroutines();
        co_await WaitForSeconds{0.1f};
        *aft = true;
    };
    const Coroutine task = runner->StartCoroutine(body(runner, &released, &after));
    world.Step(0.1);
    EXPECT_FALSE(task.Running());
    EXPECT_TRUE(released);  // destroyed after the phase that stopped it
    world.StepSeconds(1.0, 0.1);
    EXPECT_FALSE(after);
    EXPECT_EQ(world.tasks().TaskCount(), 0u);
}

// The predicate captures more than a type-erased callable keeps inline, which a compiler destroying the
// co_await operand twice turned into a double free.
TEST_F(TaskTest, APollThatEndsItsOwnTaskNeverResumesIt) {
    for (const bool deactivate : {false, true}) {
        SCOPED_TRACE(deactivate ? "deactivates the object" : "stops the task");
        World w;
        auto* owner = w.CreateGameObject("Owner")->AddComponent<Runner>();
        bool released = false, after = false;
        int checks = 0;
        auto body = [](Runner* self, bool deact, bool* rel, bool* aft, int* n) -> Task {
            Guard g(rel);
            co_await WaitUntil{[self, deact, n] {
                if (++*n < 2) return false;
                if (deact) {
                    self->gameObject()->SetActive(false);
                } else {
                    self->StopAllCoroutines();
                }
                return true;
            }};
            *aft = true;
        };
        const Coroutine task = owner->StartCoroutine(body(owner, deactivate, &released, &after, &checks));
        w.StepFrames(3, 0.1);
        EXPECT_EQ(checks, 2);
        EXPECT_FALSE(after);
        EXPECT_TRUE(released);
        EXPECT_FALSE(task.Running());
        EXPECT_EQ(w.tasks().TaskCount(), 0u);
    }
}

// Each resume logs "name@frame"; `resumes` bounds the task (0: for good), `spawn` starts a one-frame task
// from the first resume, before the task waits again.
Task Logged(Runner* owner, std::vector<std::string>* log, std::string name, int resumes, bool spawn = false) {
    for (int i = 0; resumes == 0 || i < resumes; ++i) {
        co_await NextFrame{};
        log->push_back(name + "@" + std::to_string(Time::frameCount()));
        if (spawn && i == 0) owner->StartCoroutine(Logged(owner, log, "spawned", 1));
    }
}

TEST_F(TaskTest, FrameWaitsResumeInTheOrderTheyBeganAroundEndedTasksPollsAndWaitsBegunMidPass) {
    // A task ending leaves a gap in front of the spawner, or none: either way a wait begun by a resumed
    // task goes after the waits begun before it and before those begun after it.
    for (const bool gapBeforeSpawner : {true, false}) {
        SCOPED_TRACE(gapBeforeSpawner ? "gap before the spawner" : "no gap before the spawner");
        World w;
        auto* owner = w.CreateGameObject("Owner")->AddComponent<Runner>();
        std::vector<std::string> log;
        bool open = false;
        const auto poll = [](std::vector<std::string>* l, const bool* o) -> Task {
            co_await WaitUntil{[o] { return *o; }};
            l->push_back("poll@" + std::to_string(Time::frameCount()));
        };
        owner->StartCoroutine(Logged(owner, &log, "first", 0));
        owner->StartCoroutine(poll(&log, &open));
        if (gapBeforeSpawner) owner->StartCoroutine(Logged(owner, &log, "ender", 1));
        owner->StartCoroutine(Logged(owner, &log, "spawner", 0, true));
        if (!gapBeforeSpawner) owner->StartCoroutine(Logged(owner, &log, "ender", 1));
        owner->StartCoroutine(Logged(owner, &log, "last", 0));
        w.Step(0.1);
        open = true;
        w.StepFrames(2, 0.1);
        const std::vector<std::string> expected{"first@1",
                                                gapBeforeSpawner ? "ender@1" : "spawner@1",
                                                gapBeforeSpawner ? "spawner@1" : "ender@1",
                                                "last@1",
                                                "first@2",
                                                "poll@2",
                                                "spawned@2",
                                                "spawner@2",
                                                "last@2",
                                                "first@3",
                                                "spawner@3",
                                                "last@3"};
        EXPECT_EQ(log, expected);
        EXPECT_EQ(w.tasks().TaskCount(), 3u);
    }
}

// Frames are pooled, so a task started as another is stopped may get the stopped one's frame while the
// stopped one's wait is still queued: that wait must not resume the new task.
TEST_F(TaskTest, AStoppedTasksQueuedWaitNeverResumesATaskGivenItsFrame) {
    int firstTicks = 0, secondTicks = 0;
    bool firstReleased = false, secondReleased = false;
    world.Step(0.1);
    const Coroutine first = runner->StartCoroutine(CountFrames(&firstTicks, &firstReleased));
    runner->StopAllCoroutines();  // between frames: its frame goes at once, its wait stays queued
    EXPECT_TRUE(firstReleased);
    EXPECT_FALSE(first.Running());
    const Coroutine second = runner->StartCoroutine(CountFrames(&secondTicks, &secondReleased));
    world.StepFrames(3, 0.1);
    EXPECT_EQ(firstTicks, 1);
    EXPECT_EQ(secondTicks, 4);  // its start and one resume a frame
    EXPECT_TRUE(second.Running());
    EXPECT_FALSE(secondReleased);
}

// Whichever coroutine of a nested chain waits (the child, or the parent again once the child has ended),
// stopping the task takes its wait out of the queue before the frames go.
TEST_F(TaskTest, StoppingANestedTaskClearsTheWaitOfTheCoroutineThatWaits) {
    struct Case {
        const char* name;
        int stopAfterFrames;
        int ticks;  // the child ticks at its start and for 2 frames, then the parent once a frame
    };
    for (const Case c : {Case{"child waiting", 1, 2}, Case{"parent waiting again", 4, 5}}) {
        SCOPED_TRACE(c.name);
        World w;
        auto* owner = w.CreateGameObject("Owner")->AddComponent<Runner>();
        int ticks = 0;
        bool childReleased = false, parentReleased = false;
        auto child = [](int* n, bool* rel) -> Task {
            Guard g(rel);
            for (int i = 0; i < 2; ++i) {
                ++*n;
                co_await NextFrame{};
            }
        };
        auto parent = [child](int* n, bool* rel, bool* childRel) -> Task {
            Guard g(rel);
            co_await child(n, childRel);
            for (;;) {
                ++*n;
                co_await NextFrame{};
            }
        };
        const Coroutine task = owner->StartCoroutine(parent(&ticks, &parentReleased, &childReleased));
        w.StepFrames(c.stopAfterFrames);
        ASSERT_EQ(ticks, c.ticks);
        owner->StopAllCoroutines();
        EXPECT_TRUE(parentReleased);
        EXPECT_TRUE(childReleased);
        w.StepFrames(3);  // the stopped wait, had it stayed queued, would resume a freed frame
        EXPECT_EQ(ticks, c.ticks);
        EXPECT_FALSE(task.Running());
        EXPECT_EQ(w.tasks().TaskCount(), 0u);
    }
}

// A coroutine two levels down a nested chain waits in every queue on its task's behalf; stopping the task
// while it waits leaves a timed entry that never reaches the task started in its slot, nor the task
// started before it.
TEST(NestedTasks, WaitsOfEveryKindDeepInAChainBelongToItsTask) {
    int keeperTicks = 0, replacementTicks = 0;
    bool keeperReleased = false, replacementReleased = false, released = false;
    std::vector<std::string> log;
    World world;  // after what its tasks refer to, so that it goes first
    auto* runner = world.CreateGameObject("Owner")->AddComponent<Runner>();
    const Coroutine keeper = runner->StartCoroutine(CountFrames(&keeperTicks, &keeperReleased));
    auto grandchild = [](std::vector<std::string>* l, bool* rel) -> Task {
        Guard g(rel);
        co_await NextFrame{};
        l->push_back("next@" + std::to_string(Time::frameCount()));
        co_await WaitForSeconds{0.15f};
        l->push_back("seconds@" + std::to_string(Time::frameCount()));
        co_await WaitForEndOfFrame{};
        l->push_back("eof@" + std::to_string(Time::frameCount()));
        co_await WaitForSecondsRealtime{0.05f};
        l->push_back("realtime@" + std::to_string(Time::frameCount()));
        co_await WaitForSeconds{1.0f};
        l->push_back("late");
    };
    auto child = [grandchild](std::vector<std::string>* l, bool* rel) -> Task {
        co_await grandchild(l, rel);
    };
    auto parent = [child](std::vector<std::string>* l, bool* rel) -> Task {
        co_await child(l, rel);
        l->push_back("parent");
    };
    const Coroutine chain = runner->StartCoroutine(parent(&log, &released));
    world.StepFrames(5, 0.1);  // 0.1 s a frame: next at 1; 0.25 s due at 3, its end there; 0.35 s at 4
    EXPECT_EQ(log, (std::vector<std::string>{"next@1", "seconds@3", "eof@3", "realtime@4"}));
    runner->StopCoroutine(chain);
    const Coroutine replacement =
        runner->StartCoroutine(CountFrames(&replacementTicks, &replacementReleased));
    world.StepSeconds(2.0, 0.1);
    EXPECT_EQ(log.back(), "realtime@4");
    EXPECT_TRUE(released);
    EXPECT_FALSE(chain.Running());
    EXPECT_EQ(keeperTicks, 26);  // its start, then each of 25 frames
    EXPECT_EQ(replacementTicks, 21);
    EXPECT_TRUE(keeper.Running());
    EXPECT_TRUE(replacement.Running());
}

// A task resumed from any kind of wait that starts more tasks than the queue has room for makes it grow,
// while the frame's pass is reading the waits due or between passes: every task still resumes once a
// frame, in the order its wait began.
template <class W>
std::vector<std::string> SpawnManyAfter(W wait) {
    std::vector<std::string> log;
    World w;
    auto* runner = w.CreateGameObject("Owner")->AddComponent<Runner>();
    auto spawner = [](Runner* self, std::vector<std::string>* l, W wait) -> Task {
        co_await wait;
        for (int i = 0; i < 300; ++i) self->StartCoroutine(Logged(self, l, std::to_string(i), 1));
    };
    runner->StartCoroutine(Logged(runner, &log, "before", 2));
    runner->StartCoroutine(spawner(runner, &log, wait));
    runner->StartCoroutine(Logged(runner, &log, "after", 2));
    w.StepFrames(2);
    EXPECT_EQ(w.tasks().TaskCount(), 0u);
    return log;
}

TEST(TaskQueues, TasksStartedBeyondTheQueuesRoomResumeInOrder) {
    const auto expected = [](bool midPass) {
        std::vector<std::string> e{"before@1", "after@1", "before@2", "after@2"};
        for (int i = 0; i < 300; ++i) e.insert(midPass ? e.end() - 1 : e.end(), std::to_string(i) + "@2");
        return e;
    };
    EXPECT_EQ(SpawnManyAfter(NextFrame{}), expected(true));
    EXPECT_EQ(SpawnManyAfter(WaitUntil{[] { return Time::frameCount() >= 1; }}), expected(true));
    EXPECT_EQ(SpawnManyAfter(WaitForSeconds{0}), expected(false));
    EXPECT_EQ(SpawnManyAfter(WaitForEndOfFrame{}), expected(false));
}

TEST(TaskHandles, AHandleOutlivesItsWorldAndTheWorldReleasesItsTasks) {
    Coroutine task;
    bool released = false;
    int ticks = 0;
    {
        World world;
        auto* runner = world.CreateGameObject("Owner")->AddComponent<Runner>();
        task = runner->StartCoroutine(CountFrames(&ticks, &released));
        world.StepFrames(2, 0.1);
        EXPECT_TRUE(task.Running());
    }
    EXPECT_TRUE(released);
    EXPECT_FALSE(task.Running());
    EXPECT_EQ(ticks, 3);
}

}  // namespace
}  // namespace engine
