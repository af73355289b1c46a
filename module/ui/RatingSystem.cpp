/*
 * Collects a star score and a text, posts them as JSON with a secret key in a header and then
 * resets the form. Start has to run before a send, since it builds the service address, finds the
 * device's own address and reads the key. Update copies the text field into feedbackMSG, and
 * sendRatingToServer packs that copy with the score for PostFeedback.
 */
#include "module/ui/RatingSystem.h"

#include <utility>

#include "engine/core/World.h"
#include "engine/data/EnvFile.h"
#include "engine/data/Record.h"
#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/platform/HostAddresses.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "module/ui/feedback_Controller.h"

ENGINE_REGISTER_COMPONENT(RatingSystem)

using engine::Log;

void RatingSystem::Describe(engine::TypeBuilder<RatingSystem>& t) {
    t.Field("Stars", &RatingSystem::Stars)
        .Field("NotRatedStar", &RatingSystem::NotRatedStar)
        .Field("RatedStar", &RatingSystem::RatedStar)
        .Field("Feedback_Text", &RatingSystem::Feedback_Text)
        .Field("ConfirmPanel", &RatingSystem::ConfirmPanel)
        .Method("RatingStar", &RatingSystem::RatingStar)
        .Method("ResetRating", &RatingSystem::ResetRating)
        .Method("ResetFeedbackForm", &RatingSystem::ResetFeedbackForm)
        .Method("sendRatingToServer", &RatingSystem::sendRatingToServer);
}

void RatingSystem::Start() {
    const engine::Settings settings = engine::Settings::Current();
    apiUrl = settings.feedbackBaseUrl + kFeedbackPath;
    // The call also stores ipAddress, which goes into the post body later.
    if (GetLocalIPAddress().empty()) return;  // the key stays unset: sends are abandoned
    const engine::data::EnvFile env = engine::data::ReadEnvFile(settings.EnvFilePath());
    // A missing entry leaves the key empty, and PostFeedback checks for that.
    if (auto key = env.Get(kKeyEntry)) API_KEY = engine::data::Secret(std::move(*key));
}

void RatingSystem::Update() {
    // A send uses this copy and not the field itself, so it carries the text as of the last
    // Update.
    if (engine::InputField* field = Feedback_Text.get()) feedbackMSG = field->text();
}

std::string RatingSystem::GetLocalIPAddress() {
    for (const engine::HostAddress& address : engine::HostAddresses()) {
        // Other address families are passed over, and the first IPv4 address in the list is taken.
        // When there is none, ipAddress keeps its earlier value.
        if (address.family != engine::AddressFamily::IPv4) continue;
        ipAddress = address.text;
        return ipAddress;
    }
    Log::Error(kNoAddress);
    return {};
}

void RatingSystem::ResetRating() {
    // Starts at 1, so the first star keeps the picture it has; RatingStar lights that one itself
    // for a rank of 1 or more.
    for (std::size_t i = 1; i < Stars.size(); ++i) {
        if (engine::Image* star = Stars[i].get()) star->sprite = NotRatedStar;
    }
}

void RatingSystem::RatingStar(int rank) {
    ResetRating();
    currentScore = rank;
    // With five stars, rank 3 lights indexes 0 to 2 after the reset. A rank above the number of
    // stars stops at the end of the list, and 0 or less lights none.
    for (int i = 0; i < rank && i < static_cast<int>(Stars.size()); ++i) {
        if (engine::Image* star = Stars[static_cast<std::size_t>(i)].get()) star->sprite = RatedStar;
    }
}

void RatingSystem::ResetFeedbackForm() {
    if (engine::InputField* field = Feedback_Text.get()) field->setText({});
    // Emptied here as well, so that a send before the next Update does not repeat the old text.
    feedbackMSG.clear();
    currentScore = 5;
    RatingStar(5);
}

void RatingSystem::sendRatingToServer() {
    // The body is built before the coroutine starts, so later changes to the form do not reach a
    // post under way. The score is sent as text: 4 becomes "4".
    MyData data{ipAddress, std::to_string(currentScore), feedbackMSG};
    StartCoroutine(PostFeedback(engine::data::WriteJson(data)));
}

engine::Task RatingSystem::PostFeedback(std::string body) {
    // The header cannot be set without a key: nothing goes out, and the form stays as it is.
    if (API_KEY.Empty()) {
        Log::Error("Feedback not sent: no feedback key (\"" + std::string(kKeyEntry) +
                   "\" in the .env file)");
        co_return;
    }
    engine::HttpRequest request;
    request.method = "POST";
    request.url = apiUrl;
    request.headers = {{"Content-Type", "application/json"}, {"SecretKey", API_KEY.Reveal()}};
    request.body = std::move(body);
    engine::HttpOperation operation = world().Service<engine::HttpClient>().Send(std::move(request));
    co_await operation;

    const engine::HttpResponse& response = operation.Response();
    if (response.result == engine::HttpResult::ConnectionError ||
        response.result == engine::HttpResult::ProtocolError)
        Log::Error("Error: " + engine::MaskSecrets(response.error, {API_KEY.Reveal()}));
    // From here on the steps run after a logged error too, not only after a success.
    ResetFeedbackForm();
    if (engine::GameObject* confirm = ConfirmPanel.get()) confirm->SetActive(true);
    // Looked up by name; when the object or its feedback_Controller is absent, the panel is simply
    // not closed from here.
    if (engine::GameObject* controller = world().Find("MainController")) {
        if (auto* panels = controller->GetComponent<feedback_Controller>()) panels->CloseFeedback();
    }
}
