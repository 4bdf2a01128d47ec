#pragma once

#include "GradientHeaderDialog.h"

#include <cstdint>

class CClusterInfoSheet;
class CClusterTextEdit;
class IClusterService;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;
struct ClusterRecord;

// What the four pages of the information sheet share: the header band, a white face, and keys that
// never close them: Escape is swallowed, Enter outside a multi-line field applies the sheet.
class CClusterPage : public CGradientHeaderDialog {
    Q_OBJECT

public:
    CClusterPage(CClusterInfoSheet* sheet, const QString& header, QWidget* parent);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void reject() override {}
    // The user's role through the sheet; 3 without one.
    int Role() const;
    // The area below the header band.
    QRect Body() const;

    CClusterInfoSheet* m_sheet;
};

// The group's number, owner, title, introduction and bulletin; editable by role.
class CClusterInfoPage final : public CClusterPage {
    Q_OBJECT

public:
    CClusterInfoPage(CClusterInfoSheet* sheet, QWidget* parent);

    void Initialize();
    void SetInfo(std::uint32_t majorid, std::uint32_t minorid, std::uint32_t ownerUid, const char* title,
                 const char* note, const char* bulletin, int show);
    // The fields into record's title, note and bulletin; 0 (with a message) when the title is empty.
    int GetInfo(ClusterRecord& record);
    void SetModified(int flag);
    int IsModified() const { return m_modified; }

    QLineEdit* m_code;
    QLineEdit* m_owner;
    QLineEdit* m_title;
    CClusterTextEdit* m_bulletin;
    CClusterTextEdit* m_note;

private:
    void Fill();
    void OnTextChanged();

    std::uint32_t m_majorid = 0;
    std::uint32_t m_minorid = 0;
    std::uint32_t m_ownerUid = 0;
    char m_titleText[65] = {};
    char m_noteText[301] = {};
    char m_bulletinText[302] = {};
    int m_modified = 0;
    bool m_filling = false;
};

// The group's members, owner first and vice-managers right after, with the member commands the user's
// role allows.
class CClusterMemberPage final : public CClusterPage {
    Q_OBJECT

public:
    enum Button { kInvite, kAddFriend, kRemove, kAppoint, kDepose, kButtonCount };

    CClusterMemberPage(CClusterInfoSheet* sheet, IClusterService& manager, ClusterRecord& group, QWidget* parent);

    void FillMembers();
    // The group went: the page keeps nothing of it.
    void Forget();
    // The uid of the selected row; 0 without one.
    std::uint32_t SelectedUid() const;
    // The image of a row: 0 owner, 5 vice-manager, 2 others.
    int RowImage(int row) const;

    QTreeWidget* m_list;
    QPushButton* m_buttons[kButtonCount];

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateButtons();
    void UpdateInviteButton();
    void OnAppoint(bool appoint);
    void OnRemove();
    void OnAddFriend();
    void OnInvite();
    void OnDoubleClick();
    bool UserIsOwner() const;
    bool UserIsManager() const;

    IClusterService* m_manager;
    ClusterRecord* m_group;
    bool m_ownerListed = false;
};

// How the group's messages are received: 0 notify, 1 pop up, 2 keep silently, 3 refuse.
class CClusterRecvPage final : public CClusterPage {
    Q_OBJECT

public:
    CClusterRecvPage(CClusterInfoSheet* sheet, QWidget* parent);

    void SetRecvType(int value, int show);
    int GetRecvType() const { return m_value; }
    void EnableChoices(bool enable);

    QRadioButton* m_choices[4];

private:
    void Choose(int value);
    int m_value = 1;
};

// Who may join: 0 anyone, 1 on application, 2 nobody.
class CClusterSecurityPage final : public CClusterPage {
    Q_OBJECT

public:
    CClusterSecurityPage(CClusterInfoSheet* sheet, QWidget* parent);

    void Initialize();
    void SetSecurity(int value, int show);
    int GetSecurity() const { return m_value; }

    QRadioButton* m_choices[3];

private:
    void Choose(int value);
    int m_value = 0;
};
