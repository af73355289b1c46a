/*
 * Registers DataFromReact with the engine's component system and adds no behaviour.
 */
#include "module/bridge/DataFromReact.h"

ENGINE_REGISTER_COMPONENT(DataFromReact)
