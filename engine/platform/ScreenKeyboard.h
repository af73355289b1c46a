#pragma once
// The on-screen keyboard as the platform front end reports it: shown or not, and its height in pixels.
// A desktop has none, so it stays hidden at height 0 unless a front end says otherwise. Main thread; the
// current world's.
namespace engine {

class ScreenKeyboard {
public:
    static bool Visible();
    static int Height();  // pixels; 0 while hidden
    static void SetState(bool visible, int heightPixels);
};

}  // namespace engine
