#pragma once

#include <QWidget>

// The page behind a section of the main window's contacts area, created hidden after the login and laid out
// by the main window; its content comes with the panel that fills it.
class CSectionPage : public QWidget {
    Q_OBJECT

public:
    CSectionPage(int templateId, QWidget* parent = nullptr);

    // Becomes a hidden child of parent.
    bool Create(QWidget* parent);
    int TemplateId() const { return m_templateId; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_templateId;
};
