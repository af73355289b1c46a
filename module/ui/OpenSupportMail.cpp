/*
 * Opens a mail to the support address with a fixed subject and body in one of three ways: an
 * Android intent built step by step over the bridge, a mailto link, or a web compose page. The
 * address is read from the settings at each call, and both links pass the fixed texts through
 * EscapeURL. Only the Android way logs a failure here, as the text of its first failing step.
 */
#include "module/ui/OpenSupportMail.h"

#include "engine/data/Settings.h"
#include "engine/log/Log.h"
#include "engine/platform/AndroidBridge.h"
#include "engine/platform/Application.h"

ENGINE_REGISTER_COMPONENT(OpenSupportMail)

namespace {

using engine::AndroidBridge;
using engine::AndroidCallResult;

constexpr const char* kIntent = "android.content.Intent";

// The first failing step of the composer path, as its exception text; empty when the composer started.
std::string StartComposer(const std::string& address) {
    // ACTION_SENDTO with a mailto address is answered by mail apps only, where a general send
    // action would also offer others. The address travels in the intent's data, the subject and
    // body as extras.
    const AndroidCallResult action = AndroidBridge::GetStatic(kIntent, "ACTION_SENDTO");
    if (!action) return action.error;
    const AndroidCallResult intent = AndroidBridge::NewObject(kIntent, {action.object});
    if (!intent) return intent.error;
    const AndroidCallResult uri =
        AndroidBridge::CallStatic("android.net.Uri", "parse", {"mailto:" + address});
    if (!uri) return uri.error;
    if (const auto set = AndroidBridge::Call(intent.object, "setData", {uri.object}); !set) return set.error;
    // The first of each pair is the name of a static field of Intent, whose value is the real key
    // of the extra. The texts go in unescaped because they are not part of an address.
    for (const auto& [extra, text] : {std::pair{"EXTRA_SUBJECT", OpenSupportMail::kSubject},
                                      std::pair{"EXTRA_TEXT", OpenSupportMail::kBody}}) {
        const AndroidCallResult name = AndroidBridge::GetStatic(kIntent, extra);
        if (!name) return name.error;
        if (const auto put = AndroidBridge::Call(intent.object, "putExtra", {name.object, std::string(text)});
            !put)
            return put.error;
    }
    const AndroidCallResult activity =
        AndroidBridge::GetStatic(engine::kAndroidPlayerClass, "currentActivity");
    if (!activity) return activity.error;
    // Comes last, when data and extras are in place, so a failure in an earlier step opens
    // nothing.
    if (const auto started = AndroidBridge::Call(activity.object, "startActivity", {intent.object}); !started)
        return started.error;
    return {};
}

}  // namespace

void OpenSupportMail::Describe(engine::TypeBuilder<OpenSupportMail>& t) {
    t.Method("OpenEmail", &OpenSupportMail::OpenEmail)
        .Method("OpenMailOnIOS", &OpenSupportMail::OpenMailOnIOS)
        .Method("OpenWebEmail", &OpenSupportMail::OpenWebEmail);
}

std::string OpenSupportMail::EscapeURL(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and index outside
        // kHex; as unsigned it becomes "%C3".
        const auto byte = static_cast<unsigned char>(c);
        // The ranges are spelled out so that the result does not depend on the locale, and bytes
        // above 127 are escaped one by one.
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' ||
                                byte == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            // The upper four bits give the first digit and the lower four the second: a space,
            // 0x20, becomes "%20" and a slash, 0x2F, becomes "%2F".
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0F]);
        }
    }
    return out;
}

// The address is put in as it stands, so it must not contain "?" or "&", which would begin or
// split the query.
std::string OpenSupportMail::MailLink(std::string_view address) {
    return "mailto:" + std::string(address) + "?subject=" + EscapeURL(kSubject) + "&body=" + EscapeURL(kBody);
}

// The page must come without a query of its own, since the "?" is added here; the address is again
// not escaped.
std::string OpenSupportMail::WebComposeLink(std::string_view page, std::string_view address) {
    return std::string(page) + "?view=cm&fs=1&to=" + std::string(address) + "&su=" + EscapeURL(kSubject) +
           "&body=" + EscapeURL(kBody);
}

void OpenSupportMail::OpenEmail() {
    const std::string error = StartComposer(engine::Settings::Current().supportEmail);
    if (!error.empty()) engine::Log::Error("Failed to open Gmail: " + error);
}

void OpenSupportMail::OpenMailOnIOS() {
    engine::Application::OpenURL(MailLink(engine::Settings::Current().supportEmail));
}

void OpenSupportMail::OpenWebEmail() {
    const engine::Settings settings = engine::Settings::Current();
    engine::Application::OpenURL(WebComposeLink(settings.webMailPage, settings.supportEmail));
}
