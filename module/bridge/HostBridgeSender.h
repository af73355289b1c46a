#pragma once
// Delivery of one text to the host app, common to every sender of events: on Android a call of the host
// bridge class's static `sendMessageToMobileApp` (the class named by the settings, looked up afresh for
// every message); on any other platform nothing is delivered. Main thread.
#include <string_view>

#include "engine/platform/HostBridge.h"

class HostBridgeSender {
public:
    // Ok when delivered or when the platform has no host bridge; otherwise the bridge's error.
    static engine::HostBridgeResult Deliver(std::string_view text);
};
