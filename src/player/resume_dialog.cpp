/*
 * Builds a small modal window that asks whether to resume from a given position. The position is
 * used only for the text; the dialog seeks nothing itself. Its answer is the ordinary dialog
 * result, accepted for Yes and rejected for No, and the caller acts on it.
 */
#include "player/resume_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "player/time_format.h"

namespace velto {

ResumeDialog::ResumeDialog(qint64 position_ms, QWidget* parent) : QDialog(parent) {
    // setWindowFlags replaces all flags, so Qt::Dialog is repeated; without it the widget would be
    // embedded in its parent instead of being a window.
    setWindowFlags(Qt::FramelessWindowHint | Qt::Dialog);
    setModal(true);
    setFixedSize(600, 350);
    // The style sheet's first rule selects by this name; if the two differ, the background and
    // border are lost.
    setObjectName(QStringLiteral("ResumeDialog"));
    setStyleSheet(QStringLiteral(
        "QDialog#ResumeDialog { background-color: #2D1435; border: 2px solid rgba(255, 255, 255, 0.2);"
        " border-radius: 20px; }"
        "QLabel { color: white; font-family: 'Segoe UI', Arial; }"
        "QPushButton { background: qlineargradient(x1: 0, y1: 0, x2: 0, y2: 1, stop: 0 #5D2A68, stop: 1 #3D1A48);"
        " color: white; font-weight: bold; font-size: 20px; border-radius: 10px; padding: 15px;"
        " min-width: 180px; border: 1px solid rgba(255, 255, 255, 0.1); }"
        "QPushButton:hover { background: #7D3A88; border: 2px solid #E2B22D; }"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(40, 40, 40, 40);
    column->setAlignment(Qt::AlignCenter);

    title_lbl = new QLabel(QStringLiteral("Resume"), this);
    title_lbl->setAlignment(Qt::AlignCenter);
    // Adds to the dialog's QLabel rule, which still supplies the colour and font family.
    title_lbl->setStyleSheet(QStringLiteral("font-size: 32px; font-weight: bold; margin-bottom: 20px;"));
    column->addWidget(title_lbl);

    question_lbl = new QLabel(
        QStringLiteral("Resume playback from last position?\n%1").arg(format_resume_time(position_ms)), this);
    question_lbl->setAlignment(Qt::AlignCenter);
    // A frameless dialog has no title bar to be read: it says its title and its question itself.
    setWindowTitle(title_lbl->text());
    // Taken from the labels, so what a screen reader says stays the same as what is shown.
    setAccessibleName(title_lbl->text());
    setAccessibleDescription(question_lbl->text());
    question_lbl->setStyleSheet(
        QStringLiteral("font-size: 22px; font-weight: 500; line-height: 150%; margin-bottom: 30px;"));
    column->addWidget(question_lbl);

    // Created without a parent; addLayout below hands it to the column, which then owns it.
    auto* row = new QHBoxLayout();
    row->setSpacing(30);
    row->setAlignment(Qt::AlignCenter);
    yes_btn = new QPushButton(QStringLiteral("Yes"), this);
    no_btn = new QPushButton(QStringLiteral("No"), this);
    row->addWidget(yes_btn);
    row->addWidget(no_btn);
    column->addLayout(row);

    connect(yes_btn, &QPushButton::clicked, this, &QDialog::accept);
    // Escape also ends a QDialog through reject, so it counts as No.
    connect(no_btn, &QPushButton::clicked, this, &QDialog::reject);
}

}  // namespace velto
