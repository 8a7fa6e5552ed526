/*
 * Makes a dialog without a title bar movable: a left press stores the grab point, moves keep that
 * point under the pointer, and a release ends the drag.
 */
#include "browser/draggable_dialog.h"

#include <QMouseEvent>

namespace velto {

DraggableDialog::DraggableDialog(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
}

void DraggableDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        moving = true;
        offset = event->position().toPoint();
        event->accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void DraggableDialog::mouseMoveEvent(QMouseEvent* event) {
    if (moving) {
        // Grabbed at (30,20) with the pointer now at (35,20), the difference (5,0) maps to the
        // dialog's corner shifted right by 5.
        move(mapToGlobal(event->position().toPoint() - offset));
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void DraggableDialog::mouseReleaseEvent(QMouseEvent* event) {
    moving = false;
    QDialog::mouseReleaseEvent(event);
}

}  // namespace velto
