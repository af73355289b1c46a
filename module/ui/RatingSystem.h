#pragma once
// The feedback panel's stars, text and post to the feedback service.
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/data/RecordFields.h"
#include "engine/data/Secret.h"
#include "engine/render/Texture2D.h"

namespace engine {
class Image;
class InputField;
}  // namespace engine

class RatingSystem : public engine::Component {
    ENGINE_COMPONENT(RatingSystem, engine::Component)

public:
    static constexpr const char* kFeedbackPath = "/api/bexo/play/feedback";
    static constexpr const char* kKeyEntry = "PLAY_API_KEY";
    static constexpr const char* kNoAddress = "No network adapters with an IPv4 address in the system!";

    // The post body, members in this order.
    struct MyData {
        std::string ipAddress;
        std::string rating;
        std::string message;
        ENGINE_FIELDS(ipAddress, rating, message)
    };

    std::vector<engine::Ref<engine::Image>> Stars;
    engine::Ref<engine::Texture2D> NotRatedStar;
    engine::Ref<engine::Texture2D> RatedStar;
    int currentScore = 0;
    std::string feedbackMSG;
    std::string ipAddress;
    engine::Ref<engine::InputField> Feedback_Text;
    std::string apiUrl;
    engine::data::Secret API_KEY;  // never written out or logged
    engine::Ref<engine::GameObject> ConfirmPanel;

    static void Describe(engine::TypeBuilder<RatingSystem>& t);
    void Start() override;
    void Update() override;

    void RatingStar(int rank);
    void ResetRating();
    void ResetFeedbackForm();
    void sendRatingToServer();
    // The device's first IPv4 address; empty (and the error logged) when it has none.
    std::string GetLocalIPAddress();

private:
    engine::Task PostFeedback(std::string body);
};
