#pragma once
// The screen: size, density and orientation. A main-thread facade over the current world's state, which
// starts as a 1080 × 1920 portrait phone at 420 dpi with every orientation allowed for auto-rotation.
namespace engine {

enum class ScreenOrientation { Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight, AutoRotation };

struct AutorotateFlags {
    bool portrait = true;
    bool portraitUpsideDown = true;
    bool landscapeLeft = true;
    bool landscapeRight = true;
};

class Screen {
public:
    static int Width();
    static int Height();
    static void SetSize(int width, int height);  // set by the front end; orientation does not swap them
    static float Dpi();
    static void SetDpi(float dpi);

    // The orientation shown now, never AutoRotation. Under AutoRotation it follows the device while the
    // device's orientation is allowed, and keeps the last allowed one otherwise.
    static ScreenOrientation Orientation();
    static void SetOrientation(ScreenOrientation orientation);  // a fixed orientation or AutoRotation
    static ScreenOrientation RequestedOrientation();
    static void SetDeviceOrientation(ScreenOrientation orientation);  // how the device is held
    // The device is turned (the front end's call): how it is held changes, the screen shows what the
    // rotation settings allow, and the size follows what is shown (width and height swap between portrait
    // and landscape).
    static void TurnDevice(ScreenOrientation orientation);
    static AutorotateFlags& Autorotate();
};

}  // namespace engine
