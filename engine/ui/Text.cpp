/*
 * Registers Text and binds its string and font size.
 */
#include "engine/ui/Text.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Text)

void Text::Describe(TypeBuilder<Text>& t) {
    t.Field("text", &Text::text).Field("fontSize", &Text::fontSize);
}

}  // namespace engine
