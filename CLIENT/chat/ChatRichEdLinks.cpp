/*
 * Keeps the clickable ranges of the chat document. AppendLink adds the text and stores its range
 * and target in m_links; the mouse handlers look positions up there, and a click ends in
 * ActivateLink, which sends an "app:" target to the parent and opens others as addresses. The
 * DisableLinks methods compare fixed byte fields of the "app:" targets and turn each match into
 * plain text. Erasing a link shifts the indices behind it, so an index must not be kept across
 * TurnLinkPlain.
 */
#include "ChatRichEd.h"

#include "ChatLink.h"
#include "ChatRichEdText.h"
#include "GbkText.h"

#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace {

constexpr std::string_view kActionPrefix = "app:";

// Whether the action tag's field at offset (after "app:") holds value, byte for byte.
bool TagFieldIs(const std::string& target, std::size_t offset, std::string_view value)
{
    if (target.compare(0, kActionPrefix.size(), kActionPrefix) != 0)
        return false;
    // Offsets count from behind the prefix: offset 0 is byte 4 of the target. The length test must
    // come before compare, which throws when its start lies beyond the string.
    const std::size_t at = kActionPrefix.size() + offset;
    return target.size() >= at + value.size() && target.compare(at, value.size(), value) == 0;
}

std::string SerialField(long serial)
{
    // Padded with zeros to ten digits, so 42 becomes "0000000042" and can be compared byte for
    // byte with the tag.
    char text[24];
    std::snprintf(text, sizeof text, "%010ld", serial);
    return text;
}

constexpr std::size_t kCodeLength = 6;
// Behind the prefix stand a six-byte code, a colon and a six-byte sub code, bytes 0 to 12; one
// more byte follows, and the serial begins at 14.
constexpr std::size_t kSerialOffset = 14;

} // namespace

int CChatRichEd::AppendLink(std::string_view shown, std::string_view target, const QTextCharFormat& format,
                            bool oneShot)
{
    // Counted in document characters, since "\r\n" in the chat text becomes a single paragraph
    // break.
    const int length = static_cast<int>(chatdoc::ToDocumentText(shown).size());
    AppendText(shown, format, true);
    ChatItemRecord link;
    link.target = std::string(target);
    // Read after the append, with start counted back from it, so the range fits even if appending
    // removed text at the front. A characterCount of 101 and a length of 5 give the range 95 to
    // 100, end excluded.
    link.end = document()->characterCount() - 1;
    link.start = std::max(link.end - length, 0);
    link.oneShot = oneShot;
    link.usedColour = format.foreground().color();
    m_links.push_back(std::move(link));
    // The result is the number of links now held, so the new link's index is one less.
    return static_cast<int>(m_links.size());
}

int CChatRichEd::LinkAt(const QPoint& pos) const
{
    const int position = CharAt(pos);
    if (position < 0)
        return -1;
    for (std::size_t i = 0; i < m_links.size(); ++i) {
        if (m_links[i].start <= position && position < m_links[i].end)
            return static_cast<int>(i);
    }
    return -1;
}

void CChatRichEd::UpdateCursorShape()
{
    viewport()->setCursor(m_hoveredLink >= 0 ? Qt::PointingHandCursor : Qt::IBeamCursor);
}

void CChatRichEd::mouseMoveEvent(QMouseEvent* event)
{
    QTextEdit::mouseMoveEvent(event);
    if (event->buttons() & Qt::LeftButton)
        return;
    m_hoveredLink = LinkAt(event->pos());
    UpdateCursorShape();
}

void CChatRichEd::mousePressEvent(QMouseEvent* event)
{
    QTextEdit::mousePressEvent(event);
    m_pressedLink = event->button() == Qt::LeftButton ? LinkAt(event->pos()) : -1;
}

void CChatRichEd::mouseReleaseEvent(QMouseEvent* event)
{
    QTextEdit::mouseReleaseEvent(event);
    const int pressed = m_pressedLink;
    m_pressedLink = -1;
    // A link acts only when the button goes down and up on it.
    if (event->button() != Qt::LeftButton || pressed < 0 || LinkAt(event->pos()) != pressed)
        return;
    ActivateLink(pressed);
}

void CChatRichEd::TurnLinkPlain(std::size_t index)
{
    const ChatItemRecord& link = m_links[index];
    QTextCursor cursor(document());
    cursor.setPosition(link.start);
    cursor.setPosition(link.end, QTextCursor::KeepAnchor);
    QTextCharFormat used;
    used.setForeground(link.usedColour);
    // Merging changes the text colour alone and leaves the other character properties as they are.
    cursor.mergeCharFormat(used);
    QTextCursor caret = textCursor();
    caret.setPosition(link.end);
    setTextCursor(caret);
    // link refers into m_links, so its last use must come before this erase. The hovered and
    // pressed indices may now point at another link and are reset.
    m_links.erase(m_links.begin() + static_cast<std::ptrdiff_t>(index));
    m_hoveredLink = -1;
    m_pressedLink = -1;
}

void CChatRichEd::ActivateLink(int index)
{
    // A copy, because TurnLinkPlain erases the stored record while the target is still needed
    // below.
    const ChatItemRecord link = m_links[static_cast<std::size_t>(index)];
    if (link.oneShot) {
        TurnLinkPlain(static_cast<std::size_t>(index));
        UpdateCursorShape();
    }
    if (link.target.rfind(kActionPrefix, 0) == 0) {
        SendChatLinkToParent(this, 0, link.target.c_str() + kActionPrefix.size());
        return;
    }
    OpenChatAddress(GbkToQString(link.target), *m_urlOpener);
}

template <class Match>
void CChatRichEd::DisableLinksWhere(Match match)
{
    // A match erases entry i and the next one moves into its place, so i advances only when
    // nothing matched. If link 1 of 0, 1, 2 goes, the former link 2 is tested next as link 1.
    for (std::size_t i = 0; i < m_links.size();) {
        if (match(m_links[i].target))
            TurnLinkPlain(i);
        else
            ++i;
    }
    UpdateCursorShape();
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

void CChatRichEd::DisableLinksByKey(std::string_view key)
{
    // A shorter key would match too many tags and is ignored; a longer one is cut to the key
    // length, which lets DisableLinksOfPrompt pass a whole target without its "app:".
    if (key.size() < kLinkKeyLength)
        return;
    DisableLinksWhere([key](const std::string& target) { return TagFieldIs(target, 0, key.substr(0, kLinkKeyLength)); });
}

int CChatRichEd::DisableLinksOfPrompt(std::string_view target)
{
    DisableLinksByKey(target);
    return 1;
}

void CChatRichEd::DisableLinksByFullKey(std::string_view key)
{
    if (key.size() < kLinkFullKeyLength)
        return;
    DisableLinksWhere(
        [key](const std::string& target) { return TagFieldIs(target, 0, key.substr(0, kLinkFullKeyLength)); });
}

void CChatRichEd::DisableLinksByCode(std::string_view code)
{
    if (code.size() != kCodeLength)
        return;
    DisableLinksWhere([code](const std::string& target) { return TagFieldIs(target, 0, code); });
}

void CChatRichEd::DisableLinksByCodeAndSub(std::string_view code, std::string_view sub)
{
    if (code.size() != kCodeLength || sub.size() != kCodeLength)
        return;
    // Code and sub code joined by a colon make one 13-byte field at the start of the tag, so a
    // single comparison covers both.
    const std::string both = std::string(code) + ':' + std::string(sub);
    DisableLinksWhere([&both](const std::string& target) { return TagFieldIs(target, 0, both); });
}

void CChatRichEd::DisableLinksBySerial(long serial)
{
    const std::string field = SerialField(serial);
    DisableLinksWhere([&field](const std::string& target) { return TagFieldIs(target, kSerialOffset, field); });
}

void CChatRichEd::DisableLinksBySerialAndCode(std::string_view code, long serial)
{
    if (code.size() != kCodeLength)
        return;
    const std::string field = SerialField(serial);
    DisableLinksWhere([&field, code](const std::string& target) {
        return TagFieldIs(target, 0, code) && TagFieldIs(target, kSerialOffset, field);
    });
}
