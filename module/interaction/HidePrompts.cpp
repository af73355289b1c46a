/*
 * Starts one coroutine that waits once and then deactivates the listed prompts together.
 */
#include "module/interaction/HidePrompts.h"

ENGINE_REGISTER_COMPONENT(HidePrompts)

void HidePrompts::Describe(engine::TypeBuilder<HidePrompts>& t) {
    t.Field("PromptsOnScreen", &HidePrompts::PromptsOnScreen).Field("seconds", &HidePrompts::seconds);
}

void HidePrompts::Start() {
    StartCoroutine(HideAfterDelay());
}

engine::Task HidePrompts::HideAfterDelay() {
    co_await engine::WaitForSeconds{seconds};
    for (const auto& prompt : PromptsOnScreen) {
        // A reference that is empty by the time the wait ends is skipped, and the rest are still
        // hidden.
        if (engine::GameObject* p = prompt.get()) p->SetActive(false);
    }
}
