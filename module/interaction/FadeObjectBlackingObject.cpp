/*
 * A coroutine runs one pass per frame: a ray from the camera to the target fills `Hits`, newly hit
 * objects start fading out and join `ObjectsBlockingView`, and listed objects that are no longer
 * hit start fading in and leave it. Each fade is a coroutine of its own, kept in `RunningTasks`
 * under the object's stored position, so that a change of direction can stop the opposite fade
 * first. A fade that runs to its end removes its own entry. Objects are matched by that stored
 * position throughout, not by address.
 */
#include "module/interaction/FadeObjectBlackingObject.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/World.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"

ENGINE_REGISTER_COMPONENT(FadeObjectBlackingObject)

namespace {

constexpr int kTransparentQueue = 3000;
constexpr int kOpaqueQueue = 2000;

// An emptied hit has no collider and gives null, which lets callers scan unused slots of `Hits`.
FadingObject* FadingOf(const engine::RaycastHit& hit) {
    engine::GameObject* go = hit.collider ? hit.gameObject() : nullptr;
    return go ? go->GetComponent<FadingObject>() : nullptr;
}

// Interpolation that lands exactly on `to` once progress is complete, so the fades' loops always end.
float Towards(float from, float to, float progress) {
    const float p = engine::Mathf::Clamp01(progress);
    return p >= 1 ? to : from + (to - from) * p;
}

}  // namespace

void FadeObjectBlackingObject::Describe(engine::TypeBuilder<FadeObjectBlackingObject>& t) {
    t.Field("LayerMask", &FadeObjectBlackingObject::LayerMask)
        .Field("Target", &FadeObjectBlackingObject::Target)
        .Field("Camera", &FadeObjectBlackingObject::Camera)
        .Field("FadedAlpha", &FadeObjectBlackingObject::FadedAlpha)
        .Field("RetainShadows", &FadeObjectBlackingObject::RetainShadows)
        .Field("TargetPositionOffset", &FadeObjectBlackingObject::TargetPositionOffset)
        .Field("FadeSpeed", &FadeObjectBlackingObject::FadeSpeed)
        .Field("traget", &FadeObjectBlackingObject::traget);
}

void FadeObjectBlackingObject::OnEnable() {
    StartCoroutine(CheckForObjects());
}

engine::Task FadeObjectBlackingObject::CheckForObjects() {
    // The loop has no exit of its own. Each round does its pass first and then waits for the next
    // frame.
    while (true) {
        CheckPass();
        co_await engine::NextFrame{};
    }
}

bool FadeObjectBlackingObject::Blocking(const FadingObject& obj) const {
    return std::any_of(ObjectsBlockingView.begin(), ObjectsBlockingView.end(),
                       [&obj](const engine::Ref<FadingObject>& o) { return o && o->Equals(obj); });
}

// Stops the fade already running for this object before starting the new one; otherwise two
// coroutines would write different alphas to the same materials every frame.
void FadeObjectBlackingObject::Restart(FadingObject& obj, engine::Task fade) {
    const engine::Vector3 key = obj.Position;
    if (auto it = RunningTasks.find(key); it != RunningTasks.end()) {
        StopCoroutine(it->second);
        RunningTasks.erase(it);
    }
    // A fade with nothing to do ends inside StartCoroutine and leaves no entry behind.
    engine::Coroutine started = StartCoroutine(std::move(fade));
    if (started.Running()) RunningTasks[key] = started;
}

void FadeObjectBlackingObject::CheckPass() {
    if (!Camera || !Target) return;
    const engine::Vector3 from = Camera->transform()->position();
    const engine::Vector3 aimed = Target->position() + TargetPositionOffset;
    const engine::Vector3 delta = aimed - from;
    const float distance = delta.Magnitude();
    // A camera practically at the aimed point gets a zero direction instead of a division by
    // almost nothing. Otherwise the offset is normalised: (3, 0, 4) has length 5 and gives (0.6,
    // 0, 0.8).
    const engine::Vector3 direction = distance <= 1e-5f ? engine::Vector3::Zero() : delta * (1.0f / distance);
    // The ray is only as long as the distance to the aimed point, so scenery behind the target
    // does not count as blocking.
    const int n =
        engine::Physics::RaycastNonAlloc(from, direction, Hits.data(), kMaxHits, distance, LayerMask);

    for (int i = 0; i < n; ++i) {
        FadingObject* obj = FadingOf(Hits[size_t(i)]);
        // An object already listed keeps its current fade. This also covers an object hit through
        // two colliders in one pass, because the first hit has added it by the time the second is
        // examined.
        if (!obj || Blocking(*obj)) continue;
        Restart(*obj, FadeObjectOut(obj));
        ObjectsBlockingView.emplace_back(obj);
    }

    if (traget) traget->transform()->setPosition(aimed);

    // Objects to release are collected first, because the loop that releases them erases from the
    // list being walked here.
    leaving_.clear();
    for (const auto& ref : ObjectsBlockingView) {
        FadingObject* obj = ref.get();
        if (!obj) continue;
        // Scans the whole array rather than the first `n` slots, which works because the end of
        // each pass empties it.
        const bool hit = std::any_of(Hits.begin(), Hits.end(), [obj](const engine::RaycastHit& h) {
            const FadingObject* other = FadingOf(h);
            return other && other->Equals(*obj);
        });
        if (!hit) leaving_.push_back(obj);
    }
    for (FadingObject* obj : leaving_) {
        Restart(*obj, FadeObjectIn(obj));
        std::erase_if(ObjectsBlockingView,
                      [obj](const engine::Ref<FadingObject>& o) { return !o || o->Equals(*obj); });
    }
    std::erase_if(ObjectsBlockingView, [](const engine::Ref<FadingObject>& o) { return !o; });
    // Without this, a pass with fewer hits would still see older ones: after three hits and then
    // one, slots 1 and 2 would keep their objects listed as blocking.
    Hits.fill(engine::RaycastHit{});
}

void FadeObjectBlackingObject::SetAlpha(FadingObject& obj, float alpha) const {
    for (const auto& m : obj.Materials) {
        if (!m || !m->HasProperty("_Color")) continue;
        engine::Color c = m->GetColor("_Color");
        c.a = alpha;
        m->SetColor("_Color", c);
    }
}

// The materials are switched over before the first alpha is written, since the fade needs blending
// from the start. The first material's alpha decides when the loop ends, while every material with
// a "_Color" receives the same value.
engine::Task FadeObjectBlackingObject::FadeObjectOut(engine::Ref<FadingObject> obj) {
    if (!obj) co_return;
    for (const auto& m : obj->Materials) {
        if (!m) continue;
        m->SetInt("_SrcBlend", 5);
        m->SetInt("_DstBlend", 10);
        m->SetInt("_ZWrite", 0);
        m->SetInt("_Surface", 1);
        m->setRenderQueue(kTransparentQueue);
        m->SetShaderPassEnabled("DepthOnly", false);
        m->SetShaderPassEnabled("SHADOWCASTER", RetainShadows);
        m->SetOverrideTag("RenderType", "Transparent");
        m->EnableKeyword("_SURFACE_TYPE_TRANSPARENT");
        m->EnableKeyword("_ALPHAPREMULTIPLY_ON");
    }
    float t = 0;
    // The reference is tested again on each round, as the object may be destroyed while the
    // coroutine waits for a frame.
    while (obj && !obj->Materials.empty() && obj->Materials.front() &&
           obj->Materials.front()->color().a > FadedAlpha) {
        // Progress is elapsed time times `FadeSpeed`. With speed 1, a start of 1 and a
        // `FadedAlpha` of 0.33, half a second gives 1 + (0.33 - 1) * 0.5 = 0.665, and one second
        // gives exactly 0.33.
        SetAlpha(*obj, Towards(obj->InitialAlpha, FadedAlpha, t * FadeSpeed));
        t += world().time().deltaTime;
        co_await engine::NextFrame{};
    }
    if (obj) RunningTasks.erase(obj->Position);
}

// Opaque rendering returns only after the alpha is back at its initial value, because turning
// blending off earlier would cut the fade short. If the object blocks the view again midway,
// `Restart` stops this coroutine before that block and the materials stay transparent for the next
// fade-out.
engine::Task FadeObjectBlackingObject::FadeObjectIn(engine::Ref<FadingObject> obj) {
    if (!obj) co_return;
    float t = 0;
    while (obj && !obj->Materials.empty() && obj->Materials.front() &&
           obj->Materials.front()->color().a < obj->InitialAlpha) {
        SetAlpha(*obj, Towards(FadedAlpha, obj->InitialAlpha, t * FadeSpeed));
        t += world().time().deltaTime;
        co_await engine::NextFrame{};
    }
    if (!obj) co_return;
    for (const auto& m : obj->Materials) {
        if (!m) continue;
        m->SetInt("_SrcBlend", 1);
        m->SetInt("_DstBlend", 0);
        m->SetInt("_ZWrite", 1);
        m->SetInt("_Surface", 0);
        m->setRenderQueue(kOpaqueQueue);
        m->SetShaderPassEnabled("DepthOnly", true);
        m->SetShaderPassEnabled("SHADOWCASTER", true);
        m->SetOverrideTag("RenderType", "Opaque");
        m->DisableKeyword("_SURFACE_TYPE_TRANSPARENT");
        m->DisableKeyword("_ALPHAPREMULTIPLY_ON");
    }
    RunningTasks.erase(obj->Position);
}
