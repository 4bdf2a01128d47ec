#pragma once

#include <QString>

#include <utility>
#include <vector>

class QPushButton;
class QWidget;

// A dialog's push buttons by control id; the dialog owns the buttons, this only finds them.
class CDialogButtons {
public:
    // A button named "button<id>" that is never the dialog's default.
    QPushButton* Add(QWidget* parent, int id, const QString& text);
    QPushButton* Find(int id) const;

private:
    std::vector<std::pair<int, QPushButton*>> m_buttons;
};
