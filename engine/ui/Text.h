#pragma once
// A UI text label.
#include <string>

#include "engine/ui/Graphic.h"

namespace engine {

class Text : public Graphic {
    ENGINE_COMPONENT(Text, Graphic)

public:
    static void Describe(TypeBuilder<Text>& t);

    std::string text;
    int fontSize = 14;
};

}  // namespace engine
