/*
 * Makes a check box for each entry of an option table, tied to its flag in the record, and a small
 * edit for the idle minutes. A click changes the flag in the record at once, while the minutes get
 * there only through Collect, so Collect must run before the record is used.
 */
#include "GeneralSettingsPage.h"

#include "ParaCheckBox.h"
#include "PersonalSettingsRecord.h"

#include <QIntValidator>
#include <QLineEdit>

namespace {

struct OptionText {
    const char* text;
    std::uint32_t PersonalSettingsRecord::*flag;
};

constexpr OptionText kOptions[] = {
    {"自动登录", &PersonalSettingsRecord::autoLogin},
    {"自动隐藏主界面", &PersonalSettingsRecord::autoHideMainWindow},
    {"以隐身方式登录", &PersonalSettingsRecord::loginHidden},
    {"随Windows启动自动运行", &PersonalSettingsRecord::startWithSystem},
    {"好友上下线提示", &PersonalSettingsRecord::friendOnlineTips},
    {"显示快速查找条", &PersonalSettingsRecord::showQuickSearch},
    {"提示备份消息记录", &PersonalSettingsRecord::remindBackup},
    {"登录时弹出迷你首页", &PersonalSettingsRecord::popMiniHomePage},
    {"声音提示", &PersonalSettingsRecord::soundTips},
    {"自动弹出信息", &PersonalSettingsRecord::popUpMessages},
    {"退出时自动清除用户消息记录及登录信息", &PersonalSettingsRecord::clearRecordsAtExit},
    {"自动转换状态", &PersonalSettingsRecord::awayWhenIdle},
};
// These captions serve as keys and must equal the table's text exactly, or the hidden box would
// show and the minutes would not follow their option.
constexpr char kMiniHomePage[] = "登录时弹出迷你首页";
constexpr char kAwayWhenIdle[] = "自动转换状态";

} // namespace

CGeneralSettingsPage::CGeneralSettingsPage(PersonalSettingsRecord& record, QWidget* parent)
    : CSettingsPage(record, QStringLiteral("常规设置"), parent), m_minutes(new QLineEdit(this))
{
    int row = 0;
    for (const OptionText& option : kOptions) {
        auto* box = new CParaCheckBox(QString::fromUtf8(option.text), this);
        // The pointer leads into the record itself, so the record must outlive the page.
        std::uint32_t* flag = &(record.*option.flag);
        box->setChecked(*flag != 0);
        const bool hidden = std::string_view(option.text) == kMiniHomePage;
        box->setVisible(!hidden);
        // A hidden box takes no row and so leaves no gap, but it still joins m_options.
        if (!hidden) {
            box->setGeometry(20, ContentTop() + row * 24, 300, 20);
            ++row;
        }
        connect(box, &CParaCheckBox::clicked, this, [this, flag, box] {
            *flag = *flag ? 0 : 1;
            if (box->text() == QString::fromUtf8(kAwayWhenIdle))
                m_minutes->setReadOnly(*flag == 0);
            Q_EMIT Modified();
        });
        m_options.push_back({box, flag});
    }
    m_minutes->setMaxLength(2);
    m_minutes->setValidator(new QIntValidator(0, 99, m_minutes));
    m_minutes->setText(QString::number(record.idleMinutes));
    m_minutes->setReadOnly(record.awayWhenIdle == 0);
    // Eleven of the twelve boxes are visible, so the edit sits at (11 - 1) * 24 = 240 below the
    // content top, beside the last option. That option must stay last in the table.
    m_minutes->setGeometry(140, ContentTop() + (row - 1) * 24, 30, 20);
    connect(m_minutes, &QLineEdit::textEdited, this, &CSettingsPage::Modified);
}

CParaCheckBox* CGeneralSettingsPage::Box(const QString& text) const
{
    for (const Option& option : m_options) {
        if (option.box->text() == text)
            return option.box;
    }
    return nullptr;
}

void CGeneralSettingsPage::Collect()
{
    // An empty box gives 0, as toUInt returns 0 for text that is no number.
    m_record.idleMinutes = m_minutes->text().toUInt();
}
