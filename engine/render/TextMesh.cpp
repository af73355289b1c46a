/*
 * Registers the 3D text component, describes its three editable fields, and measures the text by
 * its longest line and its number of lines.
 */
#include "engine/render/TextMesh.h"

#include <algorithm>

namespace engine {

ENGINE_REGISTER_COMPONENT(TextMesh)

void TextMesh::Describe(TypeBuilder<TextMesh>& t) {
    t.Field("text", &TextMesh::text)
        .Field("characterSize", &TextMesh::characterSize)
        .Field("color", &TextMesh::color);
}

void TextMesh::ForceMeshUpdate() {
    size_t longest = 0, lines = text.empty() ? 0 : 1, current = 0;
    for (unsigned char c : text) {
        if (c == '\n') {
            ++lines;
            current = 0;
        } else if ((c & 0xC0) != 0x80) {  // one per UTF-8 character
            longest = std::max(longest, ++current);
        }
    }
    // With characterSize 2, "ab", a line break and "cde" give 3 wide by 4 high.
    renderedSize_ = Vector2{static_cast<float>(longest) * characterSize * 0.5f,
                            static_cast<float>(lines) * characterSize};
}

}  // namespace engine
