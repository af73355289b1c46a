/*
 * Turns "text~code" entries into chat bars. Messages from the server or the input field replace
 * chatData with a single tagged entry, and ShowUserMsg starts one DisplayEntry coroutine for each
 * entry. The coroutine copies the template, sets the text, waits for the end of the frame, then
 * sizes and styles the bar and scrolls the content. Coroutines share chatData and lastUser, so the
 * avatar choice depends on the order in which they finish.
 */
#include "module/voice/ChatManager.h"

#include <algorithm>
#include <cctype>

#include "engine/core/GameObject.h"
#include "engine/core/World.h"
#include "engine/input/Input.h"
#include "engine/ui/RectTransform.h"
#include "module/voice/ChatListObject.h"

ENGINE_REGISTER_COMPONENT(ChatManager)

void ChatManager::Describe(engine::TypeBuilder<ChatManager>& t) {
    t.Field("content", &ChatManager::content)
        .Field("chatBarTemplate", &ChatManager::chatBarTemplate)
        .Field("user1ImageColor", &ChatManager::user1ImageColor)
        .Field("user2ImageColor", &ChatManager::user2ImageColor)
        .Field("fontSize", &ChatManager::fontSize)
        .Field("inputField_Text", &ChatManager::inputField_Text)
        .Method("ShowUserMsg", &ChatManager::ShowUserMsg)
        .Method("ReceivedMsgFromServer", &ChatManager::ReceivedMsgFromServer)
        .Method("SendMsgFromInputfield", &ChatManager::SendMsgFromInputfield);
}

void ChatManager::Start() {
    chatData = {"Hello, this is BEXO!~0",
                "I am your adorable mini assistance! How may I assist you today?~1"};
    ShowUserMsg();
}

void ChatManager::Update() {
    const engine::Input& input = engine::Input::Current();
    if (input.GetKeyDown(engine::KeyCode::T)) ReceivedMsgFromServer("Hello from srver");
    if (input.GetKeyDown(engine::KeyCode::Return)) SendMsgFromInputfield();
}

void ChatManager::ShowUserMsg() {
    // Iterates over a copy because DisplayEntry erases from chatData, which would invalidate the
    // iterators of a loop running over the member itself.
    const std::vector<std::string> entries = chatData;
    for (const std::string& entry : entries) StartCoroutine(DisplayEntry(entry));
}

void ChatManager::ReceivedMsgFromServer(std::string msg) {
    // Replaces what is still listed instead of appending; coroutines already started keep their
    // own copy of their entry and are not affected.
    chatData = {msg + "~0"};
    ShowUserMsg();
}

void ChatManager::SendMsgFromInputfield() {
    engine::InputField* field = inputField_Text.get();
    if (!field) return;
    const std::string text = field->text();
    // The test is also true for an empty string, so both empty and blank input are dropped. The
    // unsigned char parameter matters: isspace is undefined for negative values, which bytes of
    // non-ASCII text could give as plain char.
    if (std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); })) return;
    chatData = {text + "~1"};
    ShowUserMsg();
    field->setText("");
}

namespace {

engine::RectTransform* RectOf(const engine::Component* c) {
    return c ? c->gameObject()->GetComponent<engine::RectTransform>() : nullptr;
}

void SetAnchoredX(engine::RectTransform* rect, float x) {
    // Changes x alone and keeps the current y, so the vertical placement of the element survives.
    if (!rect) return;
    rect->setAnchoredPosition({x, rect->anchoredPosition().y});
}

}  // namespace

// The entry is taken by value because the coroutine suspends, and a reference into the caller's
// vector would dangle by the time it resumes.
engine::Task ChatManager::DisplayEntry(std::string entry) {
    engine::GameObject* original = chatBarTemplate.get();
    engine::Transform* parent = content.get();
    if (!original || !parent) co_return;
    engine::GameObject* bar =
        world().Instantiate(*original, engine::Vector3::Zero(), engine::Quaternion::Identity(), parent);
    bar->SetActive(true);
    ChatListObject* item = bar->GetComponent<ChatListObject>();
    if (!item) co_return;

    std::vector<std::string> pieces;
    // Splits at each tilde: "Hello~0" gives "Hello" and "0". Without a tilde there is one piece,
    // so the code is empty and the speaker styling below is skipped.
    for (size_t start = 0;;) {
        const size_t tilde = entry.find('~', start);
        pieces.push_back(entry.substr(start, tilde == std::string::npos ? std::string::npos : tilde - start));
        if (tilde == std::string::npos) break;
        start = tilde + 1;
    }
    const std::string text = pieces[0];
    const std::string code = pieces.size() > 1 ? pieces[1] : std::string();

    // The bar may be destroyed during the wait, so a reference is kept and resolved again
    // afterwards instead of trusting the raw pointer.
    engine::Ref<ChatListObject> itemRef(item);
    if (item->parentText) {
        item->parentText->fontSize = fontSize + 2;
        item->parentText->text = text;
    }
    if (item->childText) {
        item->childText->fontSize = fontSize;
        item->childText->color = engine::Color::White();
    }
    // The bar's size is read only after this wait, so that the text set above can take part in the
    // layout first.
    co_await engine::WaitForEndOfFrame{};
    item = itemRef.get();
    if (!item) co_return;

    if (engine::RectTransform* barRect = bar->GetComponent<engine::RectTransform>()) {
        // A bar of 200 by 40 gets a background of 205 by 46, leaving a margin around the child
        // text, which takes the bar's own size.
        const engine::Rect r = barRect->rect();
        if (engine::RectTransform* image = RectOf(item->chatbarImage.get()))
            image->sizeDelta = {r.width + 5, r.height + 6};
        if (engine::RectTransform* child = RectOf(item->childText.get()))
            child->sizeDelta = {r.width, r.height};
    }
    if (item->childText) item->childText->text = text;

    if (code == "0" || code == "1") {
        const bool bexo = code == "0";
        // Consecutive bars from one speaker show the avatar only on the first: codes 0, 1, 1 hide
        // it on the third. The very first bar keeps the template's setting, as lastUser is still
        // empty.
        if (item->userImage && !lastUser.empty()) item->userImage->setEnabled(lastUser != code);
        if (item->chatbarImage) {
            const engine::Color c = bexo ? user1ImageColor : user2ImageColor;
            item->chatbarImage->color = engine::Color{c.r, c.g, c.b, 0};
        }
        if (item->userImage) {
            if (engine::Transform* avatarParent = item->userImage->transform()->parent())
                SetAnchoredX(avatarParent->gameObject()->GetComponent<engine::RectTransform>(), -26);
        }
        SetAnchoredX(RectOf(item->chatbarImage.get()), -3);
        if (item->CharName) {
            item->CharName->text = bexo ? "BEXO" : "Admin";
            item->CharName->color = bexo ? engine::Color{0, 1, 1, 1} : engine::Color::White();
        }
        lastUser = code;
    }

    // Moves the content by its own height so that the newest bar comes into view.
    if (engine::Transform* c = content.get()) {
        if (engine::RectTransform* rect = c->gameObject()->GetComponent<engine::RectTransform>())
            rect->setAnchoredPosition({0, rect->sizeDelta.y});
    }
    // Removes every entry equal to this one, so with duplicates the first to finish clears them
    // all; the others still show, as each has its own copy.
    chatData.erase(std::remove(chatData.begin(), chatData.end(), entry), chatData.end());
}
