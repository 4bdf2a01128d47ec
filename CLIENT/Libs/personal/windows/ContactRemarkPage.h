#pragma once

#include <QWidget>

#include <array>

struct ContactRemarkRecord;
class QLineEdit;
class QPlainTextEdit;

// The viewer's "备注信息" tab: the signed-in user's private remark about the contact in seven edits.
class CContactRemarkPage : public QWidget {
    Q_OBJECT

public:
    static constexpr int kRemarkTextLimit = 200;

    explicit CContactRemarkPage(QWidget* parent = nullptr);

    void Fill(const ContactRemarkRecord& remark);
    // Copies the edits into the record, each cut to its length (uid untouched).
    void Collect(ContactRemarkRecord& remark) const;

    // The six one-line edits, top to bottom: remark name, mobile, phone, address, postcode, e-mail.
    QLineEdit* Edit(int index) const { return m_edits[static_cast<std::size_t>(index)]; }
    QPlainTextEdit* RemarkText() const { return m_text; }

Q_SIGNALS:
    // The user changed one of the edits.
    void Edited();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LimitRemarkText();

    std::array<QLineEdit*, 6> m_edits{};
    QPlainTextEdit* m_text;
};
