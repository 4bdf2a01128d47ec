/*
 * Declares a page whose fields hold a user's further details between load and save, with the
 * controls as their view.
 */
#pragma once

#include <QString>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
struct UserRecord;

// The further details page: introduction, name, blood type, constellation, marriage and profession.
class CDetail2Dlg : public QWidget {
    Q_OBJECT

public:
    // Counted in QString's UTF-16 units, not in the GBK bytes that SaveTo writes.
    static constexpr int kIntroLimit = 300;

    explicit CDetail2Dlg(QWidget* parent = nullptr);

    // Sets the flag only; the controls follow at the next ShowData, so call this first.
    void SetEditable(bool editable) { m_editable = editable; }
    void LoadFrom(const UserRecord& record);
    void ShowData();
    void SaveTo(UserRecord& record) const;

    QPlainTextEdit* IntroEdit() const { return m_introEdit; }
    QComboBox* ProfessionList() const { return m_professionList; }

private:
    QString m_intro;
    QString m_name;
    bool m_editable = false;
    int m_blood = 0;
    int m_constell = 0;
    int m_marry = 0;
    int m_profession = 0;

    QPlainTextEdit* m_introEdit;
    QLineEdit* m_nameEdit;
    QComboBox* m_professionList;
    QComboBox* m_marriageList;
    QComboBox* m_bloodList;
    QComboBox* m_constellList;
};
