/*
 * Declares the viewer's scene references, its current position and the two steps that a button can
 * call.
 */
#pragma once
// A paged picture viewer with next and previous buttons.
#include <vector>

#include "engine/core/Component.h"
#include "engine/render/Texture2D.h"

namespace engine {
class Button;
class Image;
}  // namespace engine

class AdsPages : public engine::Component {
    ENGINE_COMPONENT(AdsPages, engine::Component)

public:
    engine::Ref<engine::Image> Ads;
    std::vector<engine::Ref<engine::Texture2D>> pages;
    engine::Ref<engine::Button> NextButton;
    engine::Ref<engine::Button> PreviousButton;
    // Zero-based index into `pages`; it stays 0 while the list is empty.
    int CurrentPages = 0;

    static void Describe(engine::TypeBuilder<AdsPages>& t);
    void Start() override;
    void NextPages();
    void PreviousPages();

private:
    // Expects an index inside `pages`.
    void Show(int page, bool previousVisible, bool nextVisible);
};
