#pragma once
// The support button: a prepared mail to the support address, through the phone's mail composer, a mail
// link or the web mail compose page.
#include <string>
#include <string_view>

#include "engine/core/Component.h"

class OpenSupportMail : public engine::Component {
    ENGINE_COMPONENT(OpenSupportMail, engine::Component)

public:
    static constexpr const char* kSubject = "Report errors/bugs from application.";
    static constexpr const char* kBody = "This is a email to report about bugs and errors found in the app.";

    static void Describe(engine::TypeBuilder<OpenSupportMail>& t);

    void OpenEmail();
    void OpenMailOnIOS();
    void OpenWebEmail();

    // The text as a URL query value in UTF-8, spaces as "%20" (never "+").
    static std::string EscapeURL(std::string_view text);
    static std::string MailLink(std::string_view address);
    static std::string WebComposeLink(std::string_view page, std::string_view address);
};
