#include "player/track_selection_dialog.h"

#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "player/window_shape.h"

namespace velto {

namespace {

constexpr int dialog_width = 400;

const char* const dialog_style =
    "QDialog#TrackSelectionDialog { background: #2D1435; border: 2px solid #555; border-radius: 10px; }"
    "QLabel#track_title { color: white; font-size: 18px; font-weight: bold; }"
    "QListWidget { background: transparent; border: none; outline: none; }"
    "QListWidget::item { background: rgba(255, 255, 255, 0.05); border: 1px solid transparent; border-radius: 5px;"
    " margin-bottom: 8px; padding: 10px; color: white; }"
    "QListWidget::item:selected { background: rgba(255, 255, 255, 0.1); border: 2px solid #E2B22D; }"
    "QPushButton#track_ok, QPushButton#track_cancel { background: #5D2A68; color: white; font-weight: bold;"
    " border-radius: 5px; border: 1px solid rgba(255, 255, 255, 0.2); }"
    "QPushButton#track_ok:hover, QPushButton#track_cancel:hover { background: #7D3A88; }"
    "QPushButton#track_browse { background: transparent; color: #E2B22D; font-weight: bold;"
    " border: 1px solid #E2B22D; border-radius: 5px; }"
    "QPushButton#track_browse:hover { background: rgba(226, 178, 45, 0.1); }";

QPushButton* make_button(QWidget* parent, const QString& text, const char* name, QSize size, const QString& access) {
    auto* btn = new QPushButton(text, parent);
    btn->setObjectName(QLatin1String(name));
    btn->setFixedSize(size);
    btn->setCursor(Qt::PointingHandCursor);
    btn->setAccessibleName(access);
    return btn;
}

}  // namespace

TrackSelectionDialog::TrackSelectionDialog(const QString& title, const QList<Option>& options,
                                           const SubtitleChoice& current_option, QWidget* parent)
    : QDialog(parent), selected_option(current_option) {
    setObjectName(QStringLiteral("TrackSelectionDialog"));
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setModal(true);
    setFixedWidth(dialog_width);
    setWindowTitle(title);
    setAccessibleName(title);
    setStyleSheet(QString::fromLatin1(dialog_style));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);

    auto* title_lbl = new QLabel(title, this);
    title_lbl->setObjectName(QStringLiteral("track_title"));
    title_lbl->setAccessibleName(title);
    column->addWidget(title_lbl);

    auto* line = new QFrame(this);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background-color: white; margin-bottom: 20px;"));
    line->setAccessibleName(QStringLiteral("Separator"));
    column->addWidget(line);

    list_widget = new QListWidget(this);
    list_widget->setSpacing(10);
    list_widget->setAccessibleName(title + QStringLiteral(" options"));
    list_widget->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_widget->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const Option& option : options) {
        const bool current = option.value == current_option;
        auto* item =
            new QListWidgetItem(option.label + (current ? QStringLiteral("  ☑") : QStringLiteral("  ☐")), list_widget);
        item->setData(Qt::UserRole, QVariant::fromValue(option.value));
        item->setData(Qt::AccessibleTextRole, current ? option.label + QStringLiteral(", in use") : option.label);
        if (current) {
            list_widget->setCurrentItem(item);
            item->setSelected(true);
        }
    }
    // The height follows the rows, up to a screenful; a long list scrolls.
    int rows_height = 0;
    for (int i = 0; i < list_widget->count(); ++i)
        rows_height += list_widget->sizeHintForRow(i) + 2 * list_widget->spacing();
    list_widget->setFixedHeight(std::min(rows_height + 4, 480));
    column->addWidget(list_widget);

    auto* buttons = new QHBoxLayout();
    if (title.contains(QStringLiteral("Subtitle"))) {
        browse_btn = make_button(this, QStringLiteral("BROWSE..."), "track_browse", QSize(100, 40),
                                 QStringLiteral("Browse for a subtitle file"));
        buttons->addWidget(browse_btn);
        buttons->addStretch();
        connect(browse_btn, &QPushButton::clicked, this, &TrackSelectionDialog::handle_browse);
    }
    // BROWSE... and two 140 px buttons do not fit the 360 px inside the dialog; beside BROWSE... they narrow.
    const QSize button_size(browse_btn ? 120 : 140, 40);
    ok_btn = make_button(this, QStringLiteral("OK"), "track_ok", button_size, QStringLiteral("OK"));
    cancel_btn = make_button(this, QStringLiteral("CANCEL"), "track_cancel", button_size, QStringLiteral("Cancel"));
    ok_btn->setDefault(true);
    buttons->addWidget(ok_btn);
    buttons->addWidget(cancel_btn);
    column->addLayout(buttons);
    connect(ok_btn, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
    list_widget->setFocus();
    // A frameless window is square; the mask cuts it to its rounded border, compositor or not.
    keep_shaped_always(this, [this] { return rounded_region(rect(), 10); });
}

SubtitleChoice TrackSelectionDialog::get_selected_option() const {
    if (browsed_) return selected_option;
    if (const QListWidgetItem* item = list_widget ? list_widget->currentItem() : nullptr)
        return item->data(Qt::UserRole).value<SubtitleChoice>();
    return selected_option;
}

void TrackSelectionDialog::handle_browse() {
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Select Subtitle File"), QString(),
                                                      QStringLiteral("Subtitles (*.srt);;All Files (*)"));
    if (path.isEmpty()) return;
    selected_option = SubtitleChoice::external(path);
    browsed_ = true;
    accept();
}

void TrackSelectionDialog::mousePressEvent(QMouseEvent* event) {
    // Presses on the list and the buttons stay with them; only the dialog's own surface drags it.
    if (event->button() == Qt::LeftButton) {
        moving = true;
        offset = event->position().toPoint();
    }
    QDialog::mousePressEvent(event);
}

void TrackSelectionDialog::mouseMoveEvent(QMouseEvent* event) {
    if (moving) move(event->globalPosition().toPoint() - offset);
    QDialog::mouseMoveEvent(event);
}

void TrackSelectionDialog::mouseReleaseEvent(QMouseEvent* event) {
    moving = false;
    QDialog::mouseReleaseEvent(event);
}

}  // namespace velto
