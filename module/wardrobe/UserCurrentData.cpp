/*
 * Registers the component type with the engine and does nothing else.
 */
#include "module/wardrobe/UserCurrentData.h"

ENGINE_REGISTER_COMPONENT(UserCurrentData)
