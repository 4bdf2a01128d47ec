#pragma once

#include "ClusterDialog.h"

class CClusterInfoPage;
class CClusterMemberPage;
class CClusterRecvPage;
class CClusterSecurityPage;
class COwnerDrawListBox;
class QPushButton;
struct ClusterPacket;
struct ClusterRecord;

// One group's information in four pages: basic data, members, message receiving, security. Owners and
// vice-managers change what their role allows and "修改" sends the modification; others and view-only
// sheets ask the server for the data again. A sheet of the user's own group is kept in its record; a
// view-only one belongs to the window that opened it. The record outlives the sheet or closes it.
class CClusterInfoSheet final : public CClusterDialog {
    Q_OBJECT

public:
    enum Mode { kHidden = 0, kOwner = 1, kMember = 2, kView = 3 };
    enum PageKind { kBasicPage, kMemberPage, kRecvPage, kSecurityPage };
    static constexpr UINT_PTR kOpenTimer = 1;

    CClusterInfoSheet(IClusterService& manager, ClusterRecord* group, int mode);
    ~CClusterInfoSheet() override;

    void Initialize();
    int GetRole() const;
    int Mode() const { return m_mode; }
    ClusterRecord* Group() const { return m_group; }
    void SetModified();
    bool Changed() const { return m_changed; }
    void SelectPage(int index);
    int CurrentPage() const { return m_pageIndex; }
    // The kind of page at a place of the page list.
    PageKind PageAt(int index) const;
    void Apply();
    void RefreshMembers();
    void RefreshPages();
    void OnModifyDone();
    // Asks the server for the group's data; the answer refills the pages.
    void QueryGroup();
    const char* QueryTid() const { return m_tid; }

    LRESULT OnWindowMessage(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;

    COwnerDrawListBox* m_pageList;
    CClusterInfoPage* m_infoPage;
    CClusterSecurityPage* m_securityPage;
    CClusterRecvPage* m_recvPage;
    CClusterMemberPage* m_memberPage = nullptr;
    QPushButton* m_apply;
    QPushButton* m_close;
    QPushButton* m_applyHidden;

protected:
    void OnEnter() override { Apply(); }
    void OnDetach() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool UserIsManager() const { return GetRole() != 3; }
    QWidget* PageWidget(PageKind kind) const;
    void OnQueryAnswer(const ClusterPacket& answer);
    void StoreReceiveType();
    void LayOut();

    ClusterRecord* m_group;
    int m_mode;
    bool m_initialised = false;
    bool m_changed = false;
    int m_pageIndex = 0;
    char m_tid[21] = {};
};
