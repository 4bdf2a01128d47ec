#pragma once

#include <QWidget>

class QLineEdit;
class QRadioButton;

// The first page of the find wizard: who is online, a nick or a user id.
class CSearchModeDlg : public QWidget {
    Q_OBJECT

public:
    enum Mode { kOnline = 0, kByNick = 1, kByUid = 2 };
    static constexpr int kTextLimit = 17;

    explicit CSearchModeDlg(QWidget* parent = nullptr);

    void SetMode(int mode);
    int GetMode() const { return m_mode; }
    QString Nick() const;
    QString UidText() const;
    // The page comes up: the edits follow the mode.
    void OnSetActive();
    // Whether the page's input lets the wizard go on; tells the user why not.
    bool CheckInput();

    QRadioButton* OnlineChoice() const { return m_online; }
    QRadioButton* NickChoice() const { return m_byNick; }
    QRadioButton* UidChoice() const { return m_byUid; }
    QLineEdit* NickEdit() const { return m_nickEdit; }
    QLineEdit* UidEdit() const { return m_uidEdit; }

private:
    int m_mode = kOnline;
    QRadioButton* m_online;
    QRadioButton* m_byUid;
    QRadioButton* m_byNick;
    QLineEdit* m_uidEdit;
    QLineEdit* m_nickEdit;
};
