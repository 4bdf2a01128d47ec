/*
 * Holds a user's contact details and privacy choice in fields between the record and the controls.
 * LoadFrom fills the fields, ShowData displays them and applies the editable flag, edits and
 * clicks write back into them, and SaveTo stores them. The privacy choice is at once the button's
 * id in the group and the number kept in the record.
 */
#include "Detail3Dlg.h"

#include "DetailPageHelpers.h"
#include "GbkText.h"
#include "UserRecord.h"

#include <QButtonGroup>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRadioButton>

using namespace detailpages;

CDetail3Dlg::CDetail3Dlg(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("detail3"));
    m_addressEdit = MakeEdit(this, "address", 64);
    m_emailEdit = MakeEdit(this, "email", 64);
    m_homepageEdit = MakeEdit(this, "homepage", 64);
    m_mobileEdit = MakeEdit(this, "mobile", 20);
    m_phoneEdit = MakeEdit(this, "phone", 20);
    m_privacy = new QButtonGroup(this);
    auto* privacyRow = new QHBoxLayout;
    // Ids run 0, 1, 2 in the order of the captions and are saved as they are, so reordering the
    // captions would change the meaning of stored choices.
    int id = 0;
    for (const char* text : {"完全公开", "仅好友可见", "完全保密"}) {
        auto* button = new QRadioButton(QString::fromUtf8(text), this);
        m_privacy->addButton(button, id++);
        privacyRow->addWidget(button);
    }
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("联系地址："), m_addressEdit);
    form->addRow(QStringLiteral("电子邮件："), m_emailEdit);
    form->addRow(QStringLiteral("个人主页："), m_homepageEdit);
    form->addRow(QStringLiteral("手机："), m_mobileEdit);
    form->addRow(QStringLiteral("电话："), m_phoneEdit);
    form->addRow(privacyRow);

    // The handler keeps a reference to field long after the constructor ends, so follow may be
    // given members of this page but no local variable.
    const auto follow = [this](QLineEdit* edit, QString& field) {
        connect(edit, &QLineEdit::textEdited, this, [&field](const QString& text) { field = text; });
    };
    follow(m_addressEdit, m_address);
    follow(m_emailEdit, m_email);
    follow(m_homepageEdit, m_homepage);
    follow(m_mobileEdit, m_mobile);
    follow(m_phoneEdit, m_phone);
    connect(m_privacy, &QButtonGroup::idClicked, this, [this](int choice) { m_privacyChoice = choice; });
}

void CDetail3Dlg::LoadFrom(const UserRecord& record)
{
    m_address = GbkToQString(RecordText(record.address));
    m_email = GbkToQString(RecordText(record.email));
    m_homepage = GbkToQString(RecordText(record.homepage));
    m_mobile = GbkToQString(RecordText(record.mobile));
    m_phone = GbkToQString(RecordText(record.phone));
    // A number outside 0 to 2 becomes 0. ShowData relies on this range, because the group returns
    // null for an id that has no button.
    m_privacyChoice = record.infosec >= 0 && record.infosec <= 2 ? record.infosec : 0;
}

void CDetail3Dlg::ShowData()
{
    m_addressEdit->setText(m_address);
    m_emailEdit->setText(m_email);
    m_homepageEdit->setText(m_homepage);
    m_mobileEdit->setText(m_mobile);
    m_phoneEdit->setText(m_phone);
    // Checking a button from code sends no idClicked, so the handler does not run here.
    m_privacy->button(m_privacyChoice)->setChecked(true);
    for (QLineEdit* edit : {m_addressEdit, m_emailEdit, m_homepageEdit, m_mobileEdit, m_phoneEdit})
        edit->setReadOnly(!m_editable);
    for (QAbstractButton* button : m_privacy->buttons())
        button->setEnabled(m_editable);
}

void CDetail3Dlg::SaveTo(UserRecord& record) const
{
    SetRecordText(record.address, QStringToGbk(m_address));
    SetRecordText(record.email, QStringToGbk(m_email));
    SetRecordText(record.homepage, QStringToGbk(m_homepage));
    SetRecordText(record.mobile, QStringToGbk(m_mobile));
    SetRecordText(record.phone, QStringToGbk(m_phone));
    record.infosec = static_cast<std::int8_t>(m_privacyChoice);
}
