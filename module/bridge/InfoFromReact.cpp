#include "module/bridge/InfoFromReact.h"

ENGINE_REGISTER_COMPONENT(InfoFromReact)
