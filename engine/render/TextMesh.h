#pragma once
// Text in the 3D scene. Its rendered size (world units) follows from the text's lines and the character
// size; ForceMeshUpdate recomputes it after the text changed.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

class TextMesh : public Component {
    ENGINE_COMPONENT(TextMesh, Component)

public:
    static void Describe(TypeBuilder<TextMesh>& t);

    std::string text;
    float characterSize = 1;  // height of a line; a character is half as wide
    Color color = Color::White();

    void ForceMeshUpdate();
    Vector2 renderedSize() const { return renderedSize_; }

private:
    Vector2 renderedSize_{0, 0};
};

}  // namespace engine
