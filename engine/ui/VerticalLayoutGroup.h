#pragma once
// Stacks the active children of its object top-down inside the object's rectangle: the first child at the
// top (below `paddingTop`), each next one `spacing` below the one before. Children keep their own sizes;
// `childAlignment` places them across. An inactive child takes no room.
#include "engine/core/Component.h"

namespace engine {

enum class LayoutAlignment { UpperLeft = 0, UpperCenter = 1, UpperRight = 2 };

class VerticalLayoutGroup : public Component {
    ENGINE_COMPONENT(VerticalLayoutGroup, Component)

public:
    static void Describe(TypeBuilder<VerticalLayoutGroup>& t);

    float spacing = 0;
    int paddingLeft = 0;
    int paddingRight = 0;
    int paddingTop = 0;
    int paddingBottom = 0;
    LayoutAlignment childAlignment = LayoutAlignment::UpperLeft;

    // Places the children now; also done every frame after the updates.
    void SetLayoutVertical();

    void LateUpdate() override;
};

}  // namespace engine
