/*
 * Forwards one text to the host app's bridge class on Android and does nothing elsewhere.
 */
#include "module/bridge/HostBridgeSender.h"

#include "engine/data/Settings.h"
#include "engine/platform/Application.h"

engine::HostBridgeResult HostBridgeSender::Deliver(std::string_view text) {
    // The empty result counts as success, so senders need no platform check.
    if (engine::Application::Platform() != engine::RuntimePlatform::Android) return {};
    return engine::HostBridge::CallStatic(engine::Settings::Current().hostBridgeClass,
                                          engine::HostBridge::kSendMethod, text);
}
