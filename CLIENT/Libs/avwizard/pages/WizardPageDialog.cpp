/*
 * Gives the wizard's frame and pages one painted face and one set of keyboard rules, chosen by the
 * page flag kept at construction. The two text pages at the end take the default flag and fill
 * themselves with fixed labels through AddLabel, which leaves ownership to the page.
 */
#include "WizardPageDialog.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace avwizard {

WizardPageDialog::WizardPageDialog(QWidget* parent, bool page)
    : QDialog(parent), m_page(page), m_registration(*this, *this)
{
    // QDialog sets Qt::Dialog, which would make the page a window of its own despite its parent.
    if (m_page)
        setWindowFlags(Qt::Widget);
}

void WizardPageDialog::accept()
{
    if (!m_page)
        QDialog::accept();
}

void WizardPageDialog::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (m_page && (enter || event->key() == Qt::Key_Escape)) {
        // An ignored key goes on to the parent; QDialog's own handling of Esc would close the page
        // alone.
        event->ignore();
        return;
    }
    // Without the base call, Enter cannot press the frame's default button.
    if (!m_page && enter)
        return;
    QDialog::keyPressEvent(event);
}

void WizardPageDialog::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setPen(QColor(240, 255, 236));
    p.setBrush(QColor(181, 207, 242));
    // The outline reaches one pixel past the rectangle's size, so a full rect would lose its right
    // and bottom edge.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

QLabel* WizardPageDialog::AddLabel(const QString& text, int x, int y)
{
    auto* label = new QLabel(text, this);
    label->move(x, y);
    label->adjustSize();
    return label;
}

WizardIntroPage::WizardIntroPage(QWidget* parent) : WizardPageDialog(parent)
{
    const char* const lines[] = {
        "此向导可以帮助您验证扬声器、麦克风和摄像机是否工作正常。",
        "在您继续之前：",
        "1. 请您关闭所有播放音频、录制音频和显示音频的程序。",
        "2. 请您确保您的扬声器、麦克风和摄像机都正确连接并",
        "已打开。",
        "请您单击“下一步”继续操作。",
    };
    const int tops[] = { 20, 70, 100, 130, 150, 200 };
    for (int i = 0; i < 6; ++i)
        AddLabel(QString::fromUtf8(lines[i]), i == 4 ? 32 : 16, tops[i]);
}

WizardFinishPage::WizardFinishPage(QWidget* parent) : WizardPageDialog(parent)
{
    const char* const lines[] = {
        "您现在已经完成了音视频调节向导。",
        "如果以后摄像机、麦克风或者扬声器出现问题，或者",
        "需要更改其他应用程序中的视频或者音频设置，请再",
        "次运行此程序。",
        "若要关闭该向导，请单击“完成”。",
    };
    const int tops[] = { 20, 70, 90, 110, 170 };
    for (int i = 0; i < 5; ++i)
        AddLabel(QString::fromUtf8(lines[i]), 16, tops[i]);
}

} // namespace avwizard
