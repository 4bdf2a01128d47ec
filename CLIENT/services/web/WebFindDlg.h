#pragma once

#include "SkinDialog.h"

class CAddChannel;

// "对话": the page on which users find other users, in a skinned window of its own. Modeless under the
// desktop; it deletes itself when closed, so the next find command makes a new one.
class CWebFindDlg : public CSkinDialog {
    Q_OBJECT

public:
    static constexpr int kPageInset = 2;

    CWebFindDlg();
    ~CWebFindDlg() override;

    // Makes the page and loads the find page into it, once.
    void Create();
    // Brings the window back from the task bar and to the front.
    void Activate();

    CAddChannel* Page() const { return m_page; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void LayOut();

    CAddChannel* m_page = nullptr;
    bool m_bInitialised = false;
};
