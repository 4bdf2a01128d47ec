/*
 * Builds the remark tab from a table of six one-line fields plus a multi-line text, and moves
 * their contents to and from a ContactRemarkRecord. Fill turns the record's GBK text into QString;
 * Collect turns it back and cuts it by bytes. The table, m_edits and the record's field arrays are
 * joined by index, so their order must stay the same.
 */
#include "ContactRemarkPage.h"

#include "DialogKeys.h"
#include "GbkText.h"
#include "UserRecord.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>

#include <string>

namespace {

struct RemarkField {
    const char* label;
    int typed;  // characters the edit takes
    int kept;   // bytes read back into the record
};

// Typed counts characters and kept counts GBK bytes: sixteen Chinese characters fit the name edit,
// but eight come back.
constexpr std::array<RemarkField, 6> kFields = {{
    {"备注名称：", 16, 16},
    {"手机号码：", 20, 20},
    {"电话号码：", 20, 20},
    {"联系地址：", 64, 64},
    {"邮    编：", 10, 10},
    {"电子邮箱：", 32, 32},
}};
// Row of the postcode in kFields; it must move with that row, or the digit validator lands on
// another edit.
constexpr int kPostcode = 4;

// The record's text field of each edit, in the edits' order.
std::array<char*, 6> RecordFields(ContactRemarkRecord& r)
{
    // The pointers lead into r and are good only while r lives.
    return {r.name, r.mobile, r.phone, r.addr, r.zip, r.email};
}

std::array<std::size_t, 6> RecordSizes()
{
    // The record exists only for sizeof, as the char pointers no longer carry the array sizes.
    ContactRemarkRecord r;
    return {sizeof r.name, sizeof r.mobile, sizeof r.phone, sizeof r.addr, sizeof r.zip, sizeof r.email};
}

void CopyCut(char* field, std::size_t fieldSize, int kept, const QString& text)
{
    // The extra byte is for the terminator, so 16 kept bytes give a limit of 17, but never more
    // than the field holds.
    const std::size_t limit = std::min(fieldSize, static_cast<std::size_t>(kept) + 1);
    GbkSafeCopy(field, limit, QStringToGbk(text));
}

} // namespace

CContactRemarkPage::CContactRemarkPage(QWidget* parent)
    : QWidget(parent), m_text(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("contactRemarkPage"));
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        const int y = 20 + static_cast<int>(i) * 30;
        auto* label = new QLabel(QString::fromUtf8(kFields[i].label), this);
        label->setGeometry(20, y + 3, 80, 18);
        auto* edit = new QLineEdit(this);
        edit->setMaxLength(kFields[i].typed);
        edit->setGeometry(100, y, 280, 22);
        connect(edit, &QLineEdit::textEdited, this, &CContactRemarkPage::Edited);
        m_edits[i] = edit;
    }
    m_edits[kPostcode]->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_edits[kPostcode]));
    auto* label = new QLabel(QStringLiteral("备    注："), this);
    label->setGeometry(20, 203, 80, 18);
    m_text->setGeometry(100, 200, 280, 90);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        // Cutting comes first, so listeners of Edited read the shortened text.
        LimitRemarkText();
        Q_EMIT Edited();
    });
    auto* note = new QLabel(QStringLiteral("注：好友列表将优先显示备注名称"), this);
    note->setGeometry(100, 300, 280, 18);
}

void CContactRemarkPage::LimitRemarkText()
{
    const QString text = m_text->toPlainText();
    if (text.size() <= kRemarkTextLimit)
        return;
    // Without the blocker, setPlainText would run the textChanged handler again and emit Edited
    // twice.
    QSignalBlocker quiet(m_text);
    m_text->setPlainText(text.left(kRemarkTextLimit));
    m_text->moveCursor(QTextCursor::End);
}

void CContactRemarkPage::Fill(const ContactRemarkRecord& remark)
{
    // RecordFields needs a record it may write to, hence the copy.
    ContactRemarkRecord copy = remark;
    const auto fields = RecordFields(copy);
    for (std::size_t i = 0; i < m_edits.size(); ++i)
        m_edits[i]->setText(GbkToQString(fields[i]));
    QSignalBlocker quiet(m_text);
    m_text->setPlainText(GbkToQString(remark.other));
}

void CContactRemarkPage::Collect(ContactRemarkRecord& remark) const
{
    const auto fields = RecordFields(remark);
    const auto sizes = RecordSizes();
    for (std::size_t i = 0; i < m_edits.size(); ++i)
        CopyCut(fields[i], sizes[i], kFields[i].kept, m_edits[i]->text());
    // Here the limit counts bytes, so 150 two-byte characters come back as 100.
    CopyCut(remark.other, sizeof remark.other, kRemarkTextLimit, m_text->toPlainText());
}

void CContactRemarkPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(QColor(144, 165, 186));
    // drawRect puts the right and bottom lines one pixel outside its rectangle, hence the -1.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void CContactRemarkPage::keyPressEvent(QKeyEvent* event)
{
    // Escape and Enter would close the viewer; Enter makes a new line in the remark text only.
    if (!SwallowEnterAndEscape(event))
        QWidget::keyPressEvent(event);
}
