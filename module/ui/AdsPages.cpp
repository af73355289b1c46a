/*
 * Steps through a list of pictures, showing one at a time and hiding the button that would lead
 * past an end. NextPages and PreviousPages work out the target page and which buttons remain, and
 * Show applies both.
 */
#include "module/ui/AdsPages.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"

ENGINE_REGISTER_COMPONENT(AdsPages)

namespace {

void SetVisible(const engine::Ref<engine::Button>& button, bool visible) {
    if (engine::Button* b = button.get()) b->gameObject()->SetActive(visible);
}

}  // namespace

void AdsPages::Describe(engine::TypeBuilder<AdsPages>& t) {
    t.Field("Ads", &AdsPages::Ads)
        .Field("pages", &AdsPages::pages)
        .Field("NextButton", &AdsPages::NextButton)
        .Field("PreviousButton", &AdsPages::PreviousButton)
        .Method("NextPages", &AdsPages::NextPages)
        .Method("PreviousPages", &AdsPages::PreviousPages);
}

// `page` must be a valid index, as it isn't checked here; both callers clamp it and return early
// on an empty list.
void AdsPages::Show(int page, bool previousVisible, bool nextVisible) {
    CurrentPages = page;
    if (engine::Image* ads = Ads.get()) ads->sprite = pages[static_cast<std::size_t>(page)];
    SetVisible(PreviousButton, previousVisible);
    SetVisible(NextButton, nextVisible);
}

// Sets only the picture; the buttons keep their scene state until the first press.
void AdsPages::Start() {
    if (!pages.empty()) {
        CurrentPages = 0;
        if (engine::Image* ads = Ads.get()) ads->sprite = pages.front();
    }
}

// A press past either end (a button that is shown by scene data, or pressed twice in one frame) stays on
// the end page instead of reading outside the list.
void AdsPages::NextPages() {
    // The cast to int makes an empty list give -1 instead of wrapping around.
    const int last = static_cast<int>(pages.size()) - 1;
    if (last < 0) return;
    const int next = CurrentPages + 1;
    // With three pages `last` is 2: from page 0 this shows page 1 with both buttons, from page 1
    // or 2 it shows page 2 without the next button.
    if (next < last) {
        Show(next, true, true);
    } else {
        Show(last, last > 0, false);
    }
}

void AdsPages::PreviousPages() {
    const int last = static_cast<int>(pages.size()) - 1;
    if (last < 0) return;
    const int previous = CurrentPages - 1;
    // From page 2 this shows page 1 with both buttons; from page 1 or 0 it shows page 0 without
    // the previous button.
    if (previous >= 1) {
        Show(previous, true, true);
    } else {
        Show(0, false, last > 0);
    }
}
