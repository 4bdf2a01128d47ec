/*
 * Shows the number and user name read-only and lets the nickname and signature be edited. Edits
 * only emit Modified; Collect writes both texts back to the record as GBK.
 */
#include "PersonalInfoPage.h"

#include "GbkText.h"
#include "ParaLabel.h"
#include "PersonalSettingsRecord.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// The label and the edit are children of the page, which deletes them, so the caller must not.
QLineEdit* AddRow(QWidget* page, const QString& label, int y)
{
    auto* text = new CParaLabel(page);
    text->setText(label);
    text->setGeometry(16, y + 3, 70, 18);
    auto* edit = new QLineEdit(page);
    edit->setGeometry(90, y, 220, 22);
    return edit;
}

} // namespace

CPersonalInfoPage::CPersonalInfoPage(PersonalSettingsRecord& record, QWidget* parent)
    : CSettingsPage(record, QStringLiteral("个人资料"), parent), m_signature(nullptr)
{
    SetFramed(false);
    m_number = AddRow(this, QStringLiteral("号码："), 16);
    m_number->setReadOnly(true);
    m_number->setMaxLength(16);
    m_number->setText(QString::number(record.uid));
    m_userName = AddRow(this, QStringLiteral("用户名："), 46);
    m_userName->setReadOnly(true);
    m_userName->setMaxLength(65);
    m_userName->setText(GbkToQString(record.userName));
    m_nickname = AddRow(this, QStringLiteral("昵称："), 76);
    m_nickname->setMaxLength(kNicknameLimit);
    m_nickname->setText(GbkToQString(record.nickname));
    auto* label = new CParaLabel(this);
    label->setText(QStringLiteral("个性签名："));
    label->setGeometry(16, 109, 70, 18);
    // The signature is cut and set before textChanged is connected, so opening the page does not
    // emit Modified.
    m_signature = new QPlainTextEdit(GbkToQString(record.signature).left(kSignatureLimit), this);
    m_signature->setGeometry(90, 106, 220, 80);
    connect(m_nickname, &QLineEdit::textEdited, this, &CSettingsPage::Modified);
    connect(m_signature, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_signature->toPlainText();
        if (text.size() > kSignatureLimit) {
            // Keeps the shortened text from running this handler again and emitting Modified
            // twice. setPlainText also resets the cursor, so it is moved back to the end.
            QSignalBlocker quiet(m_signature);
            m_signature->setPlainText(text.left(kSignatureLimit));
            m_signature->moveCursor(QTextCursor::End);
        }
        Q_EMIT Modified();
    });
}

void CPersonalInfoPage::Collect()
{
    // The edits limit characters while the fields limit bytes, and a Chinese character takes two
    // in GBK, so the field size has the last word.
    GbkSafeCopy(m_record.nickname, sizeof m_record.nickname, QStringToGbk(m_nickname->text()));
    GbkSafeCopy(m_record.signature, sizeof m_record.signature, QStringToGbk(m_signature->toPlainText()));
}
