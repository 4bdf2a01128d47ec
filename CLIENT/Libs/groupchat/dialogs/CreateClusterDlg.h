#pragma once

#include "ClusterDialog.h"

#include <QPixmap>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct ClusterRecord;

// What covers the create dialog's fields once the request went: the wait or the outcome, or the new
// group's number and title.
class CCreateResultPage : public QWidget {
    Q_OBJECT

public:
    explicit CCreateResultPage(QWidget* parent = nullptr);

    // The status alone, the group fields hidden.
    void ShowStatus(const QString& text);
    // The group fields with the number and title, the status hidden.
    void ShowGroup(const QString& code, const QString& title);

    QLabel* m_status;
    QLabel* m_idLabel;
    QLabel* m_titleLabel;
    QLabel* m_doneLabel;
    QLineEdit* m_code;
    QLineEdit* m_title;
    QGroupBox* m_frame;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

// The create-group dialog: title, description, bulletin and who may join; "下一步" sends the "create"
// request and the result page then shows the wait, the outcome or the time-out. While it waits the
// dialog cannot be closed.
class CCreateClusterDlg final : public CClusterDialog {
    Q_OBJECT

public:
    explicit CCreateClusterDlg(IClusterService& manager);

    void OnCreated(const ClusterRecord& group);
    // The server refused with the error number.
    void OnCreateFailed(int code);
    void OnTimer(UINT_PTR id) override;

    bool Submitted() const { return m_submitted; }
    bool Done() const { return m_done; }
    int Security() const { return m_security; }

    QLineEdit* m_titleEdit;
    CClusterTextEdit* m_noteEdit;
    CClusterTextEdit* m_bulletinEdit;
    QRadioButton* m_securityButtons[3];
    QPushButton* m_next;
    QPushButton* m_back;
    CCreateResultPage* m_result;

protected:
    void OnEnter() override { OnNext(); }
    bool MayClose() const override { return m_done || !m_submitted; }
    void OnDetach() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnNext();
    void PlaceResultPage();
    void Finish(const QString& status);
    void SetInputsVisible(bool visible);

    int m_security = 1;
    bool m_submitted = false;
    bool m_done = false;
    QPixmap m_sidePicture;
    QList<QWidget*> m_inputs;
};
