/*
 * Builds and places a small notice window in the bottom right corner of the primary screen. The
 * factory at the end returns it behind INotifyPopup, so callers need only Show and Hide. One frame
 * with a title and a text label is kept, and Show refills it.
 */
#include "MainWindowEffects.h"

#include <QApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace {

class CNotifyPopupWindow final : public INotifyPopup {
public:
    explicit CNotifyPopupWindow(QWidget* parent)
        : m_frame(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        m_frame.setFrameShape(QFrame::Box);
        m_frame.setAttribute(Qt::WA_ShowWithoutActivating);
        auto* layout = new QVBoxLayout(&m_frame);
        m_title = new QLabel(&m_frame);
        m_text = new QLabel(&m_frame);
        m_text->setWordWrap(true);
        QFont bold = m_title->font();
        bold.setBold(true);
        m_title->setFont(bold);
        layout->addWidget(m_title);
        layout->addWidget(m_text);
        m_frame.resize(200, 120);
    }

    void Hide() override { m_frame.hide(); }

    void Show(const PopupContent& content, bool activate) override
    {
        m_title->setText(content.title);
        m_text->setText(content.text.trimmed());
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // QRect::right() is left + width - 1: in an area 1920 wide from x 0, a 200 wide frame
            // goes to 1919 - 200 - 4 = 1715.
            m_frame.move(area.right() - m_frame.width() - 4, area.bottom() - m_frame.height() - 4);
        }
        // Set before show(), because Qt reads this attribute as the window appears.
        m_frame.setAttribute(Qt::WA_ShowWithoutActivating, !activate);
        m_frame.show();
        if (activate)
            m_frame.activateWindow();
    }

private:
    QFrame m_frame;
    QLabel* m_title;
    QLabel* m_text;
};

} // namespace

std::unique_ptr<INotifyPopup> MakeNotifyPopup(QWidget* parent)
{
    return std::make_unique<CNotifyPopupWindow>(parent);
}
