#pragma once
// Easing curves: progress in [0, 1] to eased progress. The curves are the usual tweening library's (the
// Robert Penner set), so durations and easings tuned against it look the same here. Back and Elastic leave
// [0, 1] on purpose; every curve gives 0 at 0 and 1 at 1.

namespace engine {

enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InElastic,
    OutElastic,
    InOutElastic,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
};

// t is clamped to [0, 1] first.
float Evaluate(Ease ease, float t);

}  // namespace engine
