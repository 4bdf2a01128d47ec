/*
 * Draws a small panel with a title strip and a black picture area, and gives that area to the
 * media hub as the place for a video stream. The constructor works out both rectangles once.
 * ShowVideo registers m_rcVideo and paintEvent blackens the same rectangle, so the hub's place and
 * the painted one agree.
 */
#include "MyVideoPage.h"

#include "AppFolder.h"
#include "ChatMediaHost.h"
#include "ChatSideOwner.h"
#include "ChatSubPage.h"
#include "InterfaceColors.h"
#include "VideoFrameEntry.h"

#include <QPainter>

namespace {

constexpr int kTitleHeight = 18;
constexpr int kStripEnd = 15;

} // namespace

CMyVideoPage::CMyVideoPage(CChatSubPage* sidePage, QWidget* parent) : QWidget(parent), m_pSidePage(sidePage)
{
    setObjectName(QStringLiteral("ownVideoPage"));
    resize(kWidth, kHeight);
    m_rcTitle = QRect(4, 2, kWidth - 8, kTitleHeight - 2);
    // With a page of 138 by 143 this gives x 4, y 20, width 130 and height 119, which leaves four
    // pixels free at the bottom.
    m_rcVideo = QRect(4, kTitleHeight + 2, kWidth - 8, kHeight - kTitleHeight - 6);
    m_bmpTitle.load(QString::fromStdString(GetAppPath("skins/cluster/video_text_bg.bmp")));
    m_fontLabel = font();
    m_fontLabel.setPixelSize(12);
}

CMyVideoPage::~CMyVideoPage() = default;

int CMyVideoPage::ShowVideo(std::uint32_t a, std::uint32_t b, int kind, int remove)
{
    IChatMediaHost* media = m_pSidePage->Owner() ? m_pSidePage->Owner()->MediaHost() : nullptr;
    const int result = RegisterVideoFrame(media, GetSafeHwnd(), m_rcVideo, a, b, kind, remove);
    // Runs whatever the hub answered, so the area turns black again after a removal.
    if (remove)
        RepaintVideoFrame();
    return result;
}

void CMyVideoPage::RepaintVideoFrame()
{
    update(m_rcVideo);
}

void CMyVideoPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(InterfaceColors::Color(InterfaceColors::kFrame));
    p.setBrush(InterfaceColors::Color(InterfaceColors::kChatSidePage));
    p.drawRoundedRect(rect().adjusted(0, 0, -1, -1), 4, 4);
    const QRect strip(1, 1, width() - 2, kTitleHeight);
    // A picture 30 pixels wide or less has no middle to stretch, so the strip is left out.
    if (!m_bmpTitle.isNull() && m_bmpTitle.width() > 2 * kStripEnd) {
        // Both ends as they are, the middle stretched.
        const int w = m_bmpTitle.width();
        const int h = m_bmpTitle.height();
        p.drawImage(QRect(strip.left(), strip.top(), kStripEnd, strip.height()), m_bmpTitle, QRect(0, 0, kStripEnd, h));
        p.drawImage(QRect(strip.left() + kStripEnd, strip.top(), strip.width() - 2 * kStripEnd, strip.height()),
                    m_bmpTitle, QRect(kStripEnd, 0, w - 2 * kStripEnd, h));
        // QRect::right() is the last pixel inside the strip, so 1 is added before the end width is
        // taken off.
        p.drawImage(QRect(strip.right() + 1 - kStripEnd, strip.top(), kStripEnd, strip.height()), m_bmpTitle,
                    QRect(w - kStripEnd, 0, kStripEnd, h));
    }
    p.setFont(m_fontLabel);
    p.setPen(Qt::black);
    p.drawText(m_rcTitle, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QStringLiteral("本地视频"));
    p.fillRect(m_rcVideo, Qt::black);
}
