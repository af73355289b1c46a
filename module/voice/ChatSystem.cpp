/*
 * Drives a speech bubble: a text pops up by scaling the object, the background sprite is fitted to
 * it, and a coroutine shrinks it again. Awake looks up the parts once, and a part that is not
 * found is skipped later. Setup and ShowTimer share Show, but ShowTimer starts no ending of its
 * own, so ResetChat is there to begin one.
 */
#include "module/voice/ChatSystem.h"

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/render/Camera.h"
#include "engine/tween/Tweens.h"

ENGINE_REGISTER_COMPONENT(ChatSystem)

void ChatSystem::Describe(engine::TypeBuilder<ChatSystem>& t) {
    t.Field("_transform", &ChatSystem::_transform)
        .Method("Setup", &ChatSystem::Setup)
        .Method("ShowTimer", &ChatSystem::ShowTimer)
        .Method("ResetChat", &ChatSystem::ResetChat);
}

void ChatSystem::Awake() {
    if (engine::Transform* bg = transform()->Find("BG"))
        BGSpriteRenderer = bg->gameObject()->GetComponent<engine::SpriteRenderer>();
    if (engine::Transform* text = transform()->Find("Text"))
        _bubbleText = text->gameObject()->GetComponent<engine::TextMesh>();
    _camera = engine::Camera::main();
}

void ChatSystem::Update() {
    engine::Transform* target = _transform.get();
    engine::Camera* camera = _camera.get();
    if (!target || !camera) return;
    const engine::Vector3 toCamera = camera->transform()->position() - target->position();
    // With the camera practically on the target (closer than 1e-6, squared 1e-12) there is no
    // direction to look in, so the last rotation stays.
    if (toCamera.SqrMagnitude() > 1e-12f)
        target->setRotation(engine::Quaternion::LookRotation(toCamera, engine::Vector3::Up()));
}

void ChatSystem::Show(std::string text) {
    engine::tween::Scale(*transform(), engine::Vector3::One() * kShownScale, 0.6f);
    if (engine::TextMesh* mesh = _bubbleText.get()) {
        mesh->text = std::move(text);
        // The rebuild has to come before renderedSize is read below, which must measure the new
        // text. A text of 20 by 3 gets a background of 25 by 5.
        mesh->ForceMeshUpdate();
        if (engine::SpriteRenderer* bg = BGSpriteRenderer.get())
            bg->size = mesh->renderedSize() + engine::Vector2{5, 2};
    }
}

void ChatSystem::Setup(std::string text) {
    if (_isStopTimer) return;
    // Running tweens are ended before Show starts the new one; the other way round the pop-up
    // itself would be killed.
    engine::tween::KillAll();
    Show(std::move(text));
    StartEndTask();
}

void ChatSystem::ShowTimer(std::string timerText) {
    Show(std::move(timerText));
}

void ChatSystem::ResetChat() {
    StartEndTask();
}

void ChatSystem::StartEndTask() {
    endTask_ = StartCoroutine(EndChat());
}

engine::Task ChatSystem::EndChat() {
    co_await engine::WaitForSeconds{3.0f};
    engine::tween::Scale(*transform(), engine::Vector3::Zero(), 1.0f);
    if (engine::TextMesh* mesh = _bubbleText.get()) mesh->text.clear();
}
