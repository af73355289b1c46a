#pragma once
// The speech bubble in the 3D scene: a text with a sprite background that turns to face the camera, pops up
// with a text and shrinks away after 3 s. While the countdown owns it (`_isStopTimer`), texts are refused
// and it shows the time instead.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/TextMesh.h"

namespace engine {
class Camera;
}

class ChatSystem : public engine::Component {
    ENGINE_COMPONENT(ChatSystem, engine::Component)

public:
    static void Describe(engine::TypeBuilder<ChatSystem>& t);

    static constexpr float kShownScale = 0.1f;

    engine::Ref<engine::SpriteRenderer> BGSpriteRenderer;
    engine::Ref<engine::TextMesh> _bubbleText;
    engine::Ref<engine::Camera> _camera;
    engine::Ref<engine::Transform> _transform;
    bool _isStopTimer = false;

    void Awake() override;
    void Update() override;

    void Setup(std::string text);
    void ShowTimer(std::string timerText);
    void ResetChat();
    // Waits 3 s, shrinks the bubble to nothing in 1 s and clears the text.
    void StartEndTask();

private:
    void Show(std::string text);
    engine::Task EndChat();
    engine::Coroutine endTask_;
};
