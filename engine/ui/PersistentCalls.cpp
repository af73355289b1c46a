/*
 * Runs the calls bound in scene data, pairing targets, methods and arguments by index up to the
 * shorter of the first two lists. A written argument replaces the control's own value, and the
 * call then goes out through SendMessage.
 */
#include "engine/ui/PersistentCalls.h"

#include <charconv>

#include "engine/core/GameObject.h"

namespace engine {

namespace {
// The text as an int when it is one written plainly (what std::to_string would give back).
MessageArg TextArgument(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    // The round trip through std::to_string keeps text such as "007" or "-0" as text, while "7"
    // becomes a number.
    if (auto [ptr, ec] = std::from_chars(text.data(), end, value);
        ec == std::errc() && ptr == end && std::to_string(value) == text) {
        return value;
    }
    return text;
}
}  // namespace

void InvokePersistentCalls(const std::vector<Ref<GameObject>>& targets,
                           const std::vector<std::string>& methods, const std::vector<std::string>& arguments,
                           const MessageArg& dynamicArgument) {
    // Copies: a receiver may change the control that holds the lists.
    const std::vector<Ref<GameObject>> targetsNow = targets;
    const std::vector<std::string> methodsNow = methods;
    const std::vector<std::string> argumentsNow = arguments;
    for (size_t i = 0; i < targetsNow.size() && i < methodsNow.size(); ++i) {
        GameObject* target = targetsNow[i].get();
        const std::string& method = methodsNow[i];
        if (!target || method.empty()) continue;
        const bool hasText = i < argumentsNow.size() && !argumentsNow[i].empty();
        const MessageArg arg = hasText ? TextArgument(argumentsNow[i]) : dynamicArgument;
        // A receiver that registered its own SetActive takes precedence. Otherwise an argument
        // other than "true" or "false", or none, leaves the object unchanged.
        if (method == "SetActive" && !target->HasMethod(method)) {
            if (hasText && (argumentsNow[i] == "true" || argumentsNow[i] == "false")) {
                target->SetActive(argumentsNow[i] == "true");
            }
            continue;
        }
        target->SendMessage(method, arg);
    }
}

}  // namespace engine
