#pragma once
// Steps the face through a list of textures, one per call, wrapping round.
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace engine {
class Material;
class Texture2D;
}  // namespace engine

class FacialCycleController : public engine::Component {
    ENGINE_COMPONENT(FacialCycleController, engine::Component)

public:
    static void Describe(engine::TypeBuilder<FacialCycleController>& t);

    engine::Ref<engine::Material> BEXO_Emotion;
    std::vector<engine::Ref<engine::Texture2D>> Faces;  // kept for the scene data; not shown
    std::vector<engine::Ref<engine::Texture2D>> FacesTexture;
    int CurrentFace = 0;

    void Start() override;

    void CycleThroughEmotion();

private:
    void ShowCurrentFace();
};
