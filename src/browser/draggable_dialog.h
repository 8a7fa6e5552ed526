#pragma once

#include <QDialog>
#include <QPoint>

class QMouseEvent;

namespace velto {

// A frameless dialog that the user drags by any point of its surface with the left mouse button.
class DraggableDialog : public QDialog {
    Q_OBJECT
public:
    explicit DraggableDialog(QWidget* parent = nullptr);

    [[nodiscard]] bool is_moving() const { return moving; }
    [[nodiscard]] QPoint grab_offset() const { return offset; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool moving = false;
    QPoint offset;  // the press position, in dialog coordinates
};

}  // namespace velto
