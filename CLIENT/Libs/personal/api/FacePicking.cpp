/*
 * Runs the emoticon picker through a function pointer that the caller keeps, filling it from the
 * process-wide library binding when it is empty, and gathers the picker's output parameters into
 * one answer.
 */
#include "FacePicking.h"

#include "VorparaBinding.h"

#include <QCursor>
#include <QDebug>
#include <QWidget>

FacePickAnswer PickFaceBeside(PFN_PickFace& pick, QWidget* button, HWND parent, std::uint32_t uid)
{
    if (!pick) {
        if (const CVorparaLibrary* library = ParaLibrary())
            pick = library->pfnPickFace;
    }
    if (!pick) {
        qWarning("no emoticon picker: the personal settings library is not available");
        if (button)
            button->setEnabled(false);
        return {};
    }
    const QPoint corner = button ? button->mapToGlobal(QPoint(0, 0)) : QCursor::pos();
    const QSize size = button ? button->size() : QSize();
    // A button 20 pixels square at (100, 50) gives 100, 50, 120, 70.
    const ParaRect rect{corner.x(), corner.y(), corner.x() + size.width(), corner.y() + size.height()};
    FacePickAnswer answer;
    char file[kPickFacePathSize] = {};
    answer.kind = pick(parent, &answer.index, file, uid, rect);
    // The path buffer is read for a custom picture only.
    if (answer.kind == kPickFaceCustom)
        answer.file = file;
    return answer;
}
