#pragma once
// Calls a control makes that are bound in the scene data rather than in code: three parallel lists of
// target objects, method names and optional text arguments (a missing or empty text means none). Each
// call goes to every component of its target that registered the method, like SendMessage; a call
// without a text argument passes the control's own value (a slider's value) when there is one. A text
// that is a plain integer ("2", "-1") is passed as a number, so it reaches int and text parameters
// alike. The
// method "SetActive" with "true" or "false" on an object without such a receiver sets the object's active
// flag. Calls whose target is gone, or whose method is empty, are skipped.
#include <string>
#include <vector>

#include "engine/core/ComponentType.h"
#include "engine/core/Object.h"

namespace engine {

class GameObject;

void InvokePersistentCalls(const std::vector<Ref<GameObject>>& targets,
                           const std::vector<std::string>& methods, const std::vector<std::string>& arguments,
                           const MessageArg& dynamicArgument = {});

}  // namespace engine
