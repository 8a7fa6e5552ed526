#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QPushButton;

namespace velto {

// The question whether to resume playback at a saved position; accepted means yes.
class ResumeDialog : public QDialog {
    Q_OBJECT
public:
    explicit ResumeDialog(qint64 position_ms, QWidget* parent = nullptr);

    QPointer<QLabel> title_lbl;
    QPointer<QLabel> question_lbl;
    QPointer<QPushButton> yes_btn;
    QPointer<QPushButton> no_btn;
};

}  // namespace velto
