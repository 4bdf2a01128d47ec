/*
 * Routes a click on an action link in the chat history to the part of the window that handles its
 * request. The clicked text must first pass a fixed-position shape check; then its first six
 * characters pick the branch: a video or voice answer, the cancelling of a request, the charge
 * exchange, or a file task. Malformed texts and unknown codes are logged and dropped.
 */
#include "ChatDlg.h"

#include "ChatCharge.h"
#include "ChatFileTasks.h"
#include "ChatLink.h"
#include "ChatTalk.h"
#include "GbkText.h"

#include <QDebug>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A clicked action text: "code:sub-code:serial:choice:length" and the tail.
constexpr std::size_t kTagHeadLength = 30;
// Offsets into a fixed layout: code 0-5, sub-code 7-12, serial 14-23, choice 25 and length 27-29,
// with colons at 6, 13, 24 and 26.
constexpr std::size_t kSerialAt = 14;
constexpr std::size_t kSerialLength = 10;
constexpr std::size_t kChoiceAt = 25;

bool IsDigits(std::string_view text)
{
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The shape every action text of the chat window has; anything else did not come from a link it made.
bool IsWellFormedTag(std::string_view tag)
{
    // The size test has to stay first: it keeps the indexing and the substr calls after it in
    // range.
    return tag.size() >= kTagHeadLength && tag[6] == ':' && tag[13] == ':' && tag[24] == ':' && tag[26] == ':'
        && IsDigits(tag.substr(kSerialAt, kSerialLength)) && IsDigits(tag.substr(27, 3));
}

bool IsFileTaskCode(std::string_view code)
{
    return IsDigits(code.substr(0, 6));
}

} // namespace

LRESULT CChatDlg::OnChatLink(WPARAM, LPARAM lParam)
{
    // A null click becomes an empty text, which fails the shape check.
    const char* clicked = reinterpret_cast<const char*>(lParam);
    const std::string tag = clicked ? clicked : "";
    if (!IsWellFormedTag(tag)) {
        qWarning() << "chat link ignored, its action text is malformed:" << GbkToQString(tag);
        return 0;
    }
    const std::string code = tag.substr(0, 6);
    const char choice = tag[kChoiceAt];
    if (code == kVideoAnswerCode) {
        m_history.RemoveLinksOfRequest(tag.c_str());
        // Choice '0' reaches the talk as true, any other character as false.
        m_talk->AnswerVideoRequest(choice == '0');
    } else if (code == kVoiceAnswerCode) {
        m_history.RemoveLinksOfRequest(tag.c_str());
        m_talk->AnswerVoiceRequest(choice == '0');
    } else if (code.compare(0, 2, "CR") == 0) {
        m_history.RemoveLinksOfRequest(tag.c_str());
        m_talk->CancelOwnRequest(tag.c_str());
    } else if (code == "CHGREQ") {
        m_charge->CancelRequest();
        m_talk->CancelOwnRequest(tag.c_str());
    } else if (code == "CHGRSL") {
        m_charge->Answer(tag.c_str());
        m_talk->CancelOwnRequest(tag.c_str());
    } else if (IsFileTaskCode(code)) {
        // The code is six digits here, so the number fits a long.
        m_files->OnFileTaskLink(std::atol(code.c_str()), tag.c_str());
    } else {
        qWarning() << "chat link ignored, its action code is unknown:" << GbkToQString(tag);
    }
    return 0;
}
