#pragma once

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QString>

#include "player/subtitle_choice.h"

class QListWidget;
class QPushButton;

namespace velto {

// The one dialog for picking an audio track or a subtitle source: a frameless, draggable list of options,
// the current one marked "☑", the others "☐"; OK and CANCEL, and BROWSE... for subtitles.
class TrackSelectionDialog : public QDialog {
    Q_OBJECT
public:
    struct Option {
        QString label;  // the row text without its mark
        SubtitleChoice value;
    };

    TrackSelectionDialog(const QString& title, const QList<Option>& options, const SubtitleChoice& current_option,
                         QWidget* parent = nullptr);

    // The browsed file if BROWSE... chose one, else the current row's value, else the option current at opening.
    [[nodiscard]] SubtitleChoice get_selected_option() const;
    void handle_browse();

    SubtitleChoice selected_option;
    bool moving = false;
    QPoint offset;
    QPointer<QListWidget> list_widget;
    QPointer<QPushButton> ok_btn;
    QPointer<QPushButton> cancel_btn;
    QPointer<QPushButton> browse_btn;  // only in the subtitle dialog

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool browsed_ = false;
};

}  // namespace velto
