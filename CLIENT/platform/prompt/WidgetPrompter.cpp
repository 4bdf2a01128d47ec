/*
 * Asks the user through modal Qt dialogs and holds the process-wide choice of prompter. Prompter()
 * and SetPrompter() share one atomic pointer, which is null while the widget prompter is in use. A
 * message box is built from a button list derived from its type, and the button clicked is looked
 * up in that same list to get the answer. The file choosers each set up a QFileDialog and leave
 * the column widths, the modal run and the result to Chosen(). The dialogs live only for the
 * length of a call.
 */
#include "WidgetPrompter.h"

#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <atomic>
#include <utility>
#include <vector>

namespace {

// Holds no widgets, so it can be constructed before the QApplication exists; the calls that show
// dialogs need one.
CWidgetPrompter g_widgetPrompter;
// Not owned: whoever installs a prompter must take it out again before destroying it.
std::atomic<IPrompter*> g_installed{ nullptr };

struct BoxButton {
    // UTF-8 text, where "&" marks the shortcut letter.
    const char* text;
    QMessageBox::ButtonRole role;
    int id;
};

// The order matters to MessageBox(), which takes index 1 as the second button and the last entry
// as the answer for Escape. The list is never empty, since an unknown button set becomes a lone
// OK.
std::vector<BoxButton> ButtonsOf(UINT type)
{
    const BoxButton ok{ "确定", QMessageBox::AcceptRole, IDOK };
    const BoxButton cancel{ "取消", QMessageBox::RejectRole, IDCANCEL };
    const BoxButton yes{ "是(&Y)", QMessageBox::YesRole, IDYES };
    const BoxButton no{ "否(&N)", QMessageBox::NoRole, IDNO };
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        return { ok, cancel };
    case MB_YESNOCANCEL:
        return { yes, no, cancel };
    case MB_YESNO:
        return { yes, no };
    default:
        return { ok };
    }
}

QMessageBox::Icon IconOf(UINT type)
{
    // The icon values are not separate flags: MB_ICONWARNING, 0x30, contains the bits of both the
    // error and the question icon. The whole group of four bits must therefore be compared.
    switch (type & 0xF0) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

// The font chooser with effects and a text colour, which QFontDialog alone does not offer.
class CFontChooser : public QDialog {
public:
    CFontChooser(QWidget* parent, const PromptFont& start)
        : QDialog(parent), m_fonts(new QFontDialog(start.font, this)), m_color(start.color)
    {
        setWindowTitle(QStringLiteral("字体"));
        // A QFontDialog is a window of its own even with a parent; as a plain widget it can sit in
        // this dialog's layout.
        m_fonts->setWindowFlags(Qt::Widget);
        // Its own OK and Cancel would close only the inner dialog, so the buttons below replace
        // them.
        m_fonts->setOptions(QFontDialog::NoButtons);
        auto* buttons = new QDialogButtonBox(this);
        buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
        // A button with ActionRole triggers neither accepted nor rejected, so picking a colour
        // leaves the chooser open.
        QPushButton* color = buttons->addButton(QStringLiteral("颜色..."), QDialogButtonBox::ActionRole);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(color, &QPushButton::clicked, this, [this] {
            const QColor chosen = QColorDialog::getColor(m_color, this, QStringLiteral("颜色"));
            // A cancelled colour dialog returns an invalid colour, and the former one stays.
            if (chosen.isValid())
                m_color = chosen;
        });
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_fonts);
        layout->addWidget(buttons);
    }

    PromptFont Chosen() const { return PromptFont{ m_fonts->currentFont(), m_color }; }

private:
    QFontDialog* m_fonts;
    QColor m_color;
};

} // namespace

IPrompter& Prompter()
{
    // Loaded once, so the pointer tested is the pointer used even if another thread swaps it in
    // between.
    IPrompter* installed = g_installed.load();
    return installed ? *installed : g_widgetPrompter;
}

IPrompter* SetPrompter(IPrompter* prompter)
{
    // Swaps and returns the old pointer in one step, which lets a caller such as CScriptedPrompter
    // restore it later.
    return g_installed.exchange(prompter);
}

int CWidgetPrompter::MessageBox(QWidget* parent, const QString& text, const QString& caption, UINT type)
{
    QMessageBox box(IconOf(type), caption, text, QMessageBox::NoButton, parent);
    const std::vector<BoxButton> buttons = ButtonsOf(type);
    // Pairs each button, owned by the box, with the IDxxx it stands for.
    std::vector<std::pair<QAbstractButton*, int>> ids;
    for (const BoxButton& b : buttons)
        ids.emplace_back(box.addButton(QString::fromUtf8(b.text), b.role), b.id);
    // MB_YESNO | MB_DEFBUTTON2 makes "No" at index 1 the default. With MB_OK there is no second
    // button, so the flag has no effect.
    const std::size_t defaultIndex = (type & MB_DEFBUTTON2) && ids.size() > 1 ? 1 : 0;
    box.setDefaultButton(static_cast<QPushButton*>(ids[defaultIndex].first));
    box.setEscapeButton(ids.back().first);
    box.exec();
    // What exec() returns for custom buttons does not name an IDxxx, so the clicked button is
    // matched by pointer.
    for (const auto& [button, id] : ids) {
        if (box.clickedButton() == button)
            return id;
    }
    // When no listed button was clicked, the answer is the same as for Escape.
    return ids.back().second;
}

QString CWidgetPrompter::GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                         const QString& filter)
{
    QFileDialog dialog(parent, caption, folder, filter);
    // The default mode would also accept the name of a file that does not exist.
    dialog.setFileMode(QFileDialog::ExistingFile);
    return Chosen(dialog);
}

QString CWidgetPrompter::GetSaveFileName(QWidget* parent, const QString& caption, const QString& suggestedPath,
                                         const QString& filter)
{
    QFileDialog dialog(parent, caption, suggestedPath, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    return Chosen(dialog);
}

QString CWidgetPrompter::GetSaveFileNameUnasked(QWidget* parent, const QString& caption, const QString& suggestedPath,
                                                const QString& filter)
{
    QFileDialog dialog(parent, caption, suggestedPath, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Without this option a QFileDialog in save mode asks before replacing a file, and the user
    // would be asked twice.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    return Chosen(dialog);
}

QString CWidgetPrompter::GetFolderName(QWidget* parent, const QString& caption)
{
    QFileDialog dialog(parent, caption);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    return Chosen(dialog);
}

// Qt's own file dialog, shown where the desktop offers none, gives its detail columns widths that cut a
// size such as "76.3 MiB", a kind or a date written in Chinese: those take their contents' width and the
// name the rest, in a dialog wide enough for a name beside them.
QString CWidgetPrompter::Chosen(QFileDialog& dialog)
{
    // A dialog with no tree view among its children keeps its own layout.
    if (auto* view = dialog.findChild<QTreeView*>()) {
        QHeaderView* header = view->header();
        // Otherwise the last column would also claim spare width, which is meant for the name in
        // column 0.
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < header->count(); ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
        // Only ever enlarges: a dialog of 640 by 480 becomes 760 by 480.
        dialog.resize(dialog.size().expandedTo(QSize(kFileDialogWidth, kFileDialogHeight)));
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // value(0) gives an empty string when the list is empty, where indexing would be invalid.
    return dialog.selectedFiles().value(0);
}

bool CWidgetPrompter::ChooseFont(QWidget* parent, PromptFont& font)
{
    CFontChooser chooser(parent, font);
    if (chooser.exec() != QDialog::Accepted)
        return false;
    // Written only after OK, so cancelling also drops a colour already picked in the chooser.
    font = chooser.Chosen();
    return true;
}
