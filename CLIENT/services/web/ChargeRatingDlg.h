#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class CAddChannel;

// The rating page after a paid lesson ("评价"): one web page over the whole window. Enter and Escape do
// nothing, so only the caption's close button ends it.
class CChargeRatingDlg : public QDialog {
    Q_OBJECT

public:
    CChargeRatingDlg(const QString& address, QWidget* parent = nullptr);
    ~CChargeRatingDlg() override;

    CAddChannel* Page() const;
    QString Address() const { return m_address; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_address;
    QPointer<CAddChannel> m_page;
};
