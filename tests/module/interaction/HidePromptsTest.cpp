/*
 * Loads a scene in which one component lists two prompts and a delay, then checks that the prompts
 * are deactivated after that delay while an unlisted object stays active.
 */
#include "InteractionFixture.h"
#include "module/interaction/HidePrompts.h"

namespace {

class HidePromptsTest : public interaction_test::InteractionFixture {};

TEST_F(HidePromptsTest, PromptsGoAwayAfterTheConfiguredSeconds) {
    Load(R"({"scene": "MainScene", "objects": [
      {"name": "SwipeHint"}, {"name": "TapHint"}, {"name": "Other"},
      {"name": "Hints", "components": [{"type": "HidePrompts",
         "fields": {"PromptsOnScreen": ["SwipeHint", "TapHint"], "seconds": 1.0}}]}]})");
    world.StepSeconds(0.9, interaction_test::kFrame);
    EXPECT_TRUE(Object("SwipeHint")->activeSelf());
    EXPECT_TRUE(Object("TapHint")->activeSelf());
    // Brings the total to about 1.1 s, so the 1.0 s limit falls between the two groups of checks.
    world.StepSeconds(0.2, interaction_test::kFrame);
    EXPECT_FALSE(Object("SwipeHint")->activeSelf());
    EXPECT_FALSE(Object("TapHint")->activeSelf());
    EXPECT_TRUE(Object("Other")->activeSelf());
}

}  // namespace
