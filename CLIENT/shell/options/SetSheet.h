#pragma once

#include "OptNetPage.h"
#include "OptionGeneralDlg.h"

#include <QDialog>

class QTabWidget;

// The modal options sheet "系统参数设置": the general page and the proxy page, OK and Cancel.
class CSetSheet : public QDialog {
    Q_OBJECT

public:
    explicit CSetSheet(QWidget* parent = nullptr);

    COptionGeneralDlg& GeneralPage() { return *m_general; }
    COptNetPage& NetPage() { return *m_net; }

    // Shows the filled fields in the pages and runs the sheet; QDialog::Accepted on OK.
    int DoModal();

protected:
    void accept() override;

private:
    QTabWidget* m_tabs;
    COptionGeneralDlg* m_general;
    COptNetPage* m_net;
};
