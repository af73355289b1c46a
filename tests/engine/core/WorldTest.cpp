/*
 * Drives a world of game objects from outside and checks what can be observed: life-cycle hooks,
 * deferred destruction, lookup, cloning, messages, scene loading, transforms and the state held
 * per world. Tests on the fixture build objects, step the world by hand and often compare a shared
 * text journal with the exact hook sequence expected. That journal outlives each world, so it is
 * cleared before a test and again after set-up whose hooks are not under test. The last group
 * builds its own worlds, because it checks which world the static calls reach and in what order
 * hooks run within a frame.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Random.h"
#include "engine/core/Scene.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/data/Settings.h"
#include "engine/input/Input.h"
#include "engine/log/Log.h"
#include "engine/platform/Application.h"
#include "engine/platform/Screen.h"
#include "engine/render/Shader.h"

namespace engine {
namespace {

// Shared by the Recorders of all worlds and not locked. Being static, it still holds the entries
// of the previous test until SetUp clears it.
std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

// Records every hook it receives, tagged with its label.
class Recorder : public Component {
    ENGINE_COMPONENT(Recorder, Component)
public:
    // Awake and OnEnable write this default when the component is added to an active object,
    // because a caller can set the label only after AddComponent has returned.
    std::string label = "r";
    // One reference to an object and one to a component, so that the clone test covers both kinds.
    Ref<GameObject> other;
    Ref<Recorder> peer;
    int count = 0;
    std::vector<int> numbers;

    // Pairs members with text names. SendMessage and PostHostMessage reach Say by such a name, and
    // the clone test expects the fields listed here to arrive in the copy.
    static void Describe(TypeBuilder<Recorder>& t) {
        t.Field("label", &Recorder::label)
            .Field("other", &Recorder::other)
            .Field("peer", &Recorder::peer)
            .Field("count", &Recorder::count)
            .Field("numbers", &Recorder::numbers)
            .Method("Ping", &Recorder::Ping)
            .Method("Say", &Recorder::Say);
    }
    void Ping() { Journal().push_back(label + ".Ping"); }
    // Serves both message routes: the MessageArg given to SendMessage and the plain text given to
    // PostHostMessage arrive here as the same string.
    void Say(std::string text) { Journal().push_back(label + ".Say:" + text); }

    void Awake() override { Journal().push_back(label + ".Awake"); }
    void OnEnable() override { Journal().push_back(label + ".OnEnable"); }
    void Start() override { Journal().push_back(label + ".Start"); }
    void Update() override { Journal().push_back(label + ".Update"); }
    void LateUpdate() override { Journal().push_back(label + ".LateUpdate"); }
    void OnDisable() override { Journal().push_back(label + ".OnDisable"); }
    void OnDestroy() override { Journal().push_back(label + ".OnDestroy"); }
};
ENGINE_REGISTER_COMPONENT(Recorder)

// Has no per-frame hooks of its own.
class Quiet : public Component {
    // With no Say method either, it is the component that a message to its object has to pass by.
    ENGINE_COMPONENT(Quiet, Component)
};
ENGINE_REGISTER_COMPONENT(Quiet)

class WorldTest : public ::testing::Test {
protected:
    // The world is a member and so is new for each test; the journal is not and has to be emptied
    // here.
    void SetUp() override { Journal().clear(); }
    World world;
};

// Leaves the object active whatever it was before. Switching it off and on also reaches components
// already there, so a second call on the same object adds OnDisable and OnEnable entries of the
// first Recorder; callers clear the journal where that matters.
Recorder* AddRecorder(GameObject* go, const std::string& label) {
    // Awake runs inside AddComponent on an active object, before the label could be set afterwards.
    go->SetActive(false);
    auto* r = go->AddComponent<Recorder>();
    r->label = label;
    // Awake and OnEnable run inside this call, by now with the right label.
    go->SetActive(true);
    return r;
}

// Awake and OnEnable belong to activation and need no frame. Start waits for the first Step and
// runs once, so the second frame shows just Update and LateUpdate.
TEST_F(WorldTest, HooksRunInFrameOrderAndStartPrecedesFirstUpdate) {
    GameObject* go = world.CreateGameObject("A");
    AddRecorder(go, "a");
    EXPECT_EQ(Journal(), (std::vector<std::string>{"a.Awake", "a.OnEnable"}));
    Journal().clear();
    world.Step(0.1);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"a.Start", "a.Update", "a.LateUpdate"}));
    Journal().clear();
    world.Step(0.1);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"a.Update", "a.LateUpdate"}));
}

TEST_F(WorldTest, ComponentCreatedDuringUpdateStartsNextFrame) {
    class Spawner : public Component {
    public:
        // Without this flag the second frame would add another Recorder, and its Awake and
        // OnEnable entries would break the exact comparison below.
        bool spawned = false;
        void Update() override {
            if (spawned) return;
            spawned = true;
            auto* r = gameObject()->AddComponent<Recorder>();
            r->label = "late";
        }
    };
    GameObject* go = world.CreateGameObject("S");
    go->AddComponent<Spawner>();
    world.Step(0.1);
    Journal().clear();  // "r.Awake"/"r.OnEnable" ran with the default label inside AddComponent
    world.Step(0.1);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"late.Start", "late.Update", "late.LateUpdate"}));
}

// The object is already inactive when the component arrives, so not even Awake runs and the label
// can still be set afterwards. Two whole frames leave the journal empty; activation brings Awake
// and OnEnable, the next frame the rest.
TEST_F(WorldTest, InactiveObjectGetsAwakeAndStartOnlyWhenActivated) {
    GameObject* go = world.CreateGameObject("A");
    go->SetActive(false);
    auto* r = go->AddComponent<Recorder>();
    r->label = "a";
    world.StepFrames(2);
    EXPECT_TRUE(Journal().empty());
    go->SetActive(true);
    world.Step(0.1);
    EXPECT_EQ(Journal(),
              (std::vector<std::string>{"a.Awake", "a.OnEnable", "a.Start", "a.Update", "a.LateUpdate"}));
}

// activeInHierarchy takes the ancestors into account, activeSelf only the object's own flag, which
// the parent's change leaves alone. OnDisable comes once, and the following frame adds nothing.
TEST_F(WorldTest, DeactivatingParentDisablesChildrenAndSkipsTheirUpdates) {
    GameObject* parent = world.CreateGameObject("P");
    GameObject* child = world.CreateGameObject("C");
    child->transform()->SetParent(parent->transform());
    AddRecorder(child, "c");
    world.Step(0.1);
    Journal().clear();
    parent->SetActive(false);
    EXPECT_FALSE(child->activeInHierarchy());
    EXPECT_TRUE(child->activeSelf());
    world.Step(0.1);
    EXPECT_EQ(Journal(), (std::vector<std::string>{"c.OnDisable"}));
}

// An object destroyed between frames still gets its full next frame: Update and LateUpdate run
// first, then OnDisable before OnDestroy.
TEST_F(WorldTest, DestroyIsDeferredToEndOfFrameAndReferencesReadNullAfter) {
    GameObject* go = world.CreateGameObject("Doomed");
    Recorder* r = AddRecorder(go, "d");
    // After the second Step the test asks only these Refs, never go or r, since a raw pointer
    // cannot tell that its target has gone.
    Ref<GameObject> goRef(go);
    Ref<Recorder> compRef(r);
    // Gets Start out of the way, so that the journal later holds the final frame alone.
    world.Step(0.1);
    Journal().clear();
    world.Destroy(go);
    EXPECT_TRUE(goRef);  // still there until the frame ends
    world.Step(0.1);
    EXPECT_FALSE(goRef);
    EXPECT_FALSE(compRef);
    EXPECT_EQ(Journal(),
              (std::vector<std::string>{"d.Update", "d.LateUpdate", "d.OnDisable", "d.OnDestroy"}));
    EXPECT_EQ(world.Find("Doomed"), nullptr);
}

// With steps of 0.1, two frames reach 0.2, short of the 0.25 delay, so the object is still there;
// the third reaches 0.3 and the object goes at the end of that same frame.
TEST_F(WorldTest, DestroyWithDelayWaitsForScaledTime) {
    GameObject* go = world.CreateGameObject("Later");
    Ref<GameObject> ref(go);
    world.Destroy(go, 0.25f);
    world.StepFrames(2, 0.1);
    EXPECT_TRUE(ref);
    world.Step(0.1);
    EXPECT_FALSE(ref);
}

// World-wide lookup by name or tag passes over inactive objects, while Transform::Find searches
// below a given transform and returns them too. Once active, the child is found by its bare name
// and by its path from the root.
TEST_F(WorldTest, FindsSeeActiveObjectsOnlyWhileHierarchyWalksSeeAll) {
    GameObject* root = world.CreateGameObject("Root");
    GameObject* hidden = world.CreateGameObject("Hidden");
    hidden->transform()->SetParent(root->transform());
    hidden->setTag("Player");
    hidden->SetActive(false);
    EXPECT_EQ(world.Find("Hidden"), nullptr);
    EXPECT_EQ(world.FindWithTag("Player"), nullptr);
    EXPECT_EQ(root->transform()->Find("Hidden"), hidden->transform());
    hidden->SetActive(true);
    EXPECT_EQ(world.Find("Hidden"), hidden);
    EXPECT_EQ(world.Find("Root/Hidden"), hidden);
    EXPECT_EQ(world.FindWithTag("Player"), hidden);
}

// Only the top object's name gains the suffix; children keep theirs. References to something
// inside the copied tree must lead to the counterpart in the copy, otherwise the clone would act
// on the original's child.
TEST_F(WorldTest, InstantiateNamesCloneAndRemapsInternalReferences) {
    GameObject* root = world.CreateGameObject("BEXO_v4");
    GameObject* child = world.CreateGameObject("Head");
    GameObject* outside = world.CreateGameObject("Outside");
    child->transform()->SetParent(root->transform());
    child->transform()->setLocalPosition({0, 2, 0});
    Recorder* rr = AddRecorder(root, "root");
    Recorder* rc = AddRecorder(child, "child");
    rr->other = child;
    rr->peer = rc;
    // Outside is not below root, so it has no counterpart in the copy and the reference must stay
    // as it is.
    rc->other = outside;
    rr->count = 7;
    rr->numbers = {1, 2, 3};

    GameObject* copy = world.Instantiate(*root);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "BEXO_v4(Clone)");
    // Searched from the copy, because the original child is also called Head and a world-wide
    // search could return that one.
    Transform* head = copy->transform()->Find("Head");
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->gameObject()->name(), "Head");
    EXPECT_FLOAT_EQ(head->localPosition().y, 2.0f);
    auto* cr = copy->GetComponent<Recorder>();
    ASSERT_NE(cr, nullptr);
    EXPECT_EQ(cr->label, "root");
    EXPECT_EQ(cr->count, 7);
    EXPECT_EQ(cr->numbers, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(cr->other.get(), head->gameObject());                                 // inside: remapped
    EXPECT_EQ(cr->peer.get(), head->gameObject()->GetComponent<Recorder>());        // inside: remapped
    EXPECT_EQ(head->gameObject()->GetComponent<Recorder>()->other.get(), outside);  // outside: kept
}

// Both Recorders answer in the order they were added, Quiet is passed over, and a name that no
// component handles leaves no entry.
TEST_F(WorldTest, SendMessageReachesEveryReceiverAndIgnoresObjectsWithout) {
    GameObject* go = world.CreateGameObject("GameManager");
    AddRecorder(go, "one");
    AddRecorder(go, "two");
    go->AddComponent<Quiet>();
    // Adding the second Recorder switched the object off and on, so the journal holds more than
    // the two activations.
    Journal().clear();
    go->SendMessage("Say", MessageArg(std::string("hi")));
    go->SendMessage("Nobody");
    EXPECT_EQ(Journal(), (std::vector<std::string>{"one.Say:hi", "two.Say:hi"}));
}

// The target is given by name and need not exist when the message is posted. Both messages stay
// queued through two frames and arrive in posting order in the first frame that finds the object.
TEST_F(WorldTest, HostMessageWaitsForItsObjectAndKeepsOrder) {
    world.PostHostMessage("GameManager", "Say", "first");
    world.PostHostMessage("GameManager", "Say", "second");
    world.StepFrames(2);
    GameObject* go = world.CreateGameObject("GameManager");
    AddRecorder(go, "gm");
    Journal().clear();
    world.Step(0.1);
    // Start and Update entries may follow in the same frame, so only a minimum is asked for; it
    // also guards the two index accesses below. The messages come first, ahead of Start.
    ASSERT_GE(Journal().size(), 2u);
    EXPECT_EQ(Journal()[0], "gm.Say:first");
    EXPECT_EQ(Journal()[1], "gm.Say:second");
}

// No object called Missing ever appears, so nothing leaves the queue between posts. Three posts go
// beyond the bound, and each gives one warning.
TEST_F(WorldTest, HostQueueDropsBeyondItsBoundWithAWarning) {
    ScopedLogCapture log;
    for (size_t i = 0; i < World::kHostQueueLimit + 3; ++i) world.PostHostMessage("Missing", "Say", "x");
    world.Step(0.1);
    EXPECT_EQ(log->CountLevel(LogLevel::Warning), 3u);
}

TEST_F(WorldTest, SingleLoadReplacesScenesButKeepsObjectsMarkedToSurvive) {
    SceneManager& sm = world.sceneManager();
    // The builder passes its scene on explicitly, because an object made without one goes into the
    // active scene, which in an additive load is not the scene being built.
    sm.RegisterBuiltInScene("LoadingScene", "scenes/LoadingScene.json", [this](Scene& s, std::string&) {
        world.CreateGameObject("Loader", &s);
        return true;
    });
    sm.RegisterBuiltInScene("Other", "scenes/Other.json", [this](Scene& s, std::string&) {
        world.CreateGameObject("OtherRoot", &s);
        return true;
    });
    // The call only queues the load; the builder's result is there after the next Step, and until
    // then IsDone is false.
    auto op = sm.LoadSceneAsync("LoadingScene");
    ASSERT_TRUE(op);
    EXPECT_FALSE(op->IsDone());
    world.Step(0.1);
    ASSERT_TRUE(op->IsDone());
    EXPECT_EQ(sm.GetActiveScene()->name(), "LoadingScene");
    GameObject* keeper = world.CreateGameObject("GameManager");
    sm.DontDestroyOnLoad(keeper);

    auto add = sm.LoadSceneAsync("Other", LoadSceneMode::Additive);
    world.Step(0.1);
    // LoadingScene and Other make two: the place where the surviving object is kept is not counted
    // as a scene.
    EXPECT_EQ(sm.sceneCount(), 2u);
    EXPECT_EQ(sm.GetActiveScene()->name(), "LoadingScene");  // additive loads leave the active scene

    // The same scene can be asked for by path instead of name. This load replaces LoadingScene as
    // well as the Other added before, so one scene is left, with a newly built OtherRoot.
    auto single = sm.LoadSceneAsync("scenes/Other.json");
    world.Step(0.1);
    EXPECT_EQ(sm.sceneCount(), 1u);
    EXPECT_NE(world.Find("GameManager"), nullptr);
    EXPECT_EQ(world.Find("Loader"), nullptr);
    EXPECT_NE(world.Find("OtherRoot"), nullptr);
}

// A builder that returns false ends the load, and both its scene and the object it had already
// made are gone. The operation still counts as done, so a caller has to ask succeeded() as well as
// IsDone().
TEST_F(WorldTest, FailedSceneBuildLeavesNothingAndReportsTheError) {
    SceneManager& sm = world.sceneManager();
    sm.RegisterBuiltInScene("Broken", "Broken.json", [this](Scene& s, std::string& error) {
        world.CreateGameObject("Partial", &s);
        error = "bad data";
        return false;
    });
    ScopedLogCapture log;
    auto op = sm.LoadSceneAsync("Broken", LoadSceneMode::Additive);
    world.Step(0.1);
    ASSERT_TRUE(op->IsDone());
    EXPECT_FALSE(op->succeeded());
    EXPECT_EQ(op->error(), "bad data");
    EXPECT_EQ(world.Find("Partial"), nullptr);
    EXPECT_EQ(sm.GetSceneByName("Broken"), nullptr);
}

TEST_F(WorldTest, UnloadDestroysTheSceneObjectsAtEndOfFrame) {
    SceneManager& sm = world.sceneManager();
    Scene* a = sm.CreateScene("A");
    Scene* b = sm.CreateScene("B");
    GameObject* inB = world.CreateGameObject("InB", b);
    Ref<GameObject> ref(inB);
    auto op = sm.UnloadSceneAsync(b);
    ASSERT_TRUE(op);
    world.Step(0.1);
    EXPECT_TRUE(op->IsDone());
    EXPECT_FALSE(ref);
    EXPECT_EQ(sm.sceneCount(), 1u);
    // Refusal is shown by a null operation, so the result must be tested before it is used.
    EXPECT_EQ(sm.UnloadSceneAsync(a), nullptr);  // the last scene stays
}

// With two scenes present, the new object lands in the one set active, not in the first. Scene a
// was empty before the move, so one root there shows that the object is listed exactly once.
TEST_F(WorldTest, ObjectsCreatedWithoutSceneGoIntoTheActiveScene) {
    SceneManager& sm = world.sceneManager();
    Scene* a = sm.CreateScene("A");
    Scene* b = sm.CreateScene("B");
    sm.SetActiveScene(b);
    GameObject* go = world.CreateGameObject("X");
    EXPECT_EQ(go->scene(), b);
    sm.MoveGameObjectToScene(go, a);
    EXPECT_EQ(go->scene(), a);
    EXPECT_EQ(a->GetRootGameObjects().size(), 1u);
}

// The child's local (0, 0, 1) is scaled by 2 to (0, 0, 2), turned by the 90 degree yaw to (2, 0,
// 0) and moved by the parent's (1, 0, 0), giving (3, 0, 0).
TEST_F(WorldTest, WorldPositionFollowsParentRotationAndScale) {
    GameObject* parent = world.CreateGameObject("P");
    GameObject* child = world.CreateGameObject("C");
    parent->transform()->setPosition({1, 0, 0});
    parent->transform()->setRotation(Quaternion::Euler(0, 90, 0));
    parent->transform()->setLocalScale({2, 2, 2});
    // The false argument skips keeping the world placement, which is what the call without it does
    // at the end of this test.
    child->transform()->SetParent(parent->transform(), false);
    child->transform()->setLocalPosition({0, 0, 1});
    Vector3 p = child->transform()->position();
    EXPECT_NEAR(p.x, 3.0f, 1e-5);
    EXPECT_NEAR(p.z, 0.0f, 1e-5);
    // The same steps backwards: (1, 0, 4) less the parent's position is (0, 0, 4), turning back
    // gives (-4, 0, 0), and halving gives x = -2.
    child->transform()->setPosition({1, 0, 4});
    EXPECT_NEAR(child->transform()->localPosition().x, -2.0f, 1e-5);
    // Re-parenting with world placement kept.
    child->transform()->SetParent(nullptr);
    EXPECT_NEAR(child->transform()->position().z, 4.0f, 1e-5);
}

}  // namespace
}  // namespace engine

// ---------------------------------------------------------------------------------------------------------
// The world as the context

namespace engine {
namespace {

// Settings, platform, screen, layers, random numbers and log are reached through static calls that
// act on the current world. The order of statements therefore matters: each world is filled while
// it is the newest, before the next one is constructed.
TEST(WorldContext, TwoWorldsWithDifferentSettingsNeverSeeEachOthersState) {
    World phone;
    // A local copy: the change takes effect only with SetCurrent.
    Settings phoneSettings = Settings::Current();
    phoneSettings.costumeServiceBaseUrl = "http://127.0.0.1:1111";
    Settings::SetCurrent(phoneSettings);
    Application::SetPlatform(RuntimePlatform::Android);
    Screen::SetSize(1080, 1920);
    Layers::Define(9, "Obstacles");
    Random::Current().Seed(7);
    ScopedLogCapture phoneLog(phone.log());

    World editor;  // made last: the current one now
    Settings editorSettings = Settings::Current();
    editorSettings.costumeServiceBaseUrl = "http://127.0.0.1:2222";
    Settings::SetCurrent(editorSettings);
    Application::SetPlatform(RuntimePlatform::LinuxEditor);
    Screen::SetSize(800, 600);
    // Same seed as the phone's. If the two worlds shared one source, they would get its first and
    // second draw and the values would differ.
    Random::Current().Seed(7);
    ScopedLogCapture editorLog(editor.log());

    // Carries the values out of the hook. The shader pointer is only compared for identity.
    struct Seen {
        std::string url;
        RuntimePlatform platform;
        int width;
        int obstacles;
        int draw;
        const Shader* shader;
    };
    // Reads from inside a hook because a world that is not the newest is current only while it
    // ticks; after Step, the same calls would reach the editor for both. Step each world just once
    // after this: the hook stays registered and refers to the local seen.
    auto observe = [](World& world, const char* line) {
        Seen seen;
        world.AddHook(FramePhase::FrameStart, [&seen, line] {
            seen = {Settings::Current().costumeServiceBaseUrl,
                    Application::Platform(),
                    Screen::Width(),
                    Layers::NameToLayer("Obstacles"),
                    Random::Range(0, 1000000),
                    Shader::Find("Companion/Lit")};
            Log::Info(line);
        });
        world.Step(1.0 / 60);
        return seen;
    };
    const Seen a = observe(phone, "from the phone");
    const Seen b = observe(editor, "from the editor");

    EXPECT_EQ(a.url, "http://127.0.0.1:1111");
    EXPECT_EQ(b.url, "http://127.0.0.1:2222");
    EXPECT_EQ(a.platform, RuntimePlatform::Android);
    EXPECT_EQ(b.platform, RuntimePlatform::LinuxEditor);
    EXPECT_EQ(a.width, 1080);
    EXPECT_EQ(b.width, 800);
    EXPECT_EQ(a.obstacles, 9);
    // Layer 9 was defined while the phone was current, so in the editor the name is unknown and
    // gives -1.
    EXPECT_EQ(b.obstacles, -1);
    EXPECT_EQ(a.draw, b.draw);  // the same seed gives the same draws, each from its own source
    EXPECT_TRUE(phoneLog->Contains("from the phone"));
    EXPECT_FALSE(phoneLog->Contains("from the editor"));
    EXPECT_TRUE(editorLog->Contains("from the editor"));
    EXPECT_FALSE(editorLog->Contains("from the phone"));
    EXPECT_NE(&phone.Service<Input>(), &editor.Service<Input>());
    EXPECT_NE(a.shader, b.shader);
}

// Hooks are added in a different order from the one in which they run: the phases decide, with
// Sources before FrameStart, then AfterTasks, then EndOfFrame.
TEST(WorldContext, ServicesJoinTheFrameInPhaseOrderAndHooksMayRemoveThemselves) {
    World world;
    std::vector<std::string> order;
    // Declared ahead and captured by reference, because the id is known only when AddHook returns,
    // while the hook reads it later, during the first frame.
    int once = 0;
    once = world.AddHook(FramePhase::FrameStart, [&] {
        order.push_back("start-once");
        world.RemoveHook(once);
    });
    world.AddHook(FramePhase::EndOfFrame, [&] { order.push_back("end"); });
    world.AddHook(FramePhase::AfterTasks, [&] { order.push_back("after-tasks"); });
    world.AddHook(FramePhase::Sources, [&] {
        order.push_back("source");
        // Each run of the outer hook adds one more of these. The one added in frame 1 first runs
        // in frame 2; the one added in frame 2 would wait for frame 3, so the entry appears once.
        world.AddHook(FramePhase::Sources, [&] { order.push_back("late source"); });  // from the next frame
    });
    world.StepFrames(2);
    EXPECT_EQ(order, (std::vector<std::string>{"source", "start-once", "after-tasks", "end", "source",
                                               "late source", "after-tasks", "end"}));
}

TEST(WorldContext, TheCurrentWorldFallsBackToTheOneMadeBeforeWhenTheLastGoes) {
    World first;
    // On the heap so that it can be destroyed in mid-test, while the first world lives on.
    auto second = std::make_unique<World>();
    EXPECT_EQ(World::Current(), second.get());
    first.Step(1.0 / 60);  // ticking makes a world current only while it ticks
    EXPECT_EQ(World::Current(), second.get());
    second.reset();
    EXPECT_EQ(World::Current(), &first);
}

}  // namespace
}  // namespace engine
