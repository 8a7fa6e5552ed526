/*
 * Lays out a modal box of fixed width that shows account facts as rows of a label and a value.
 * Both constructors first call build(), which makes the frame and the empty content column, and
 * then add their rows; add_info_row() appends to that column, so it can't run earlier. One
 * constructor shows a single expiry text from account_expiry_value(), the other a masked playlist
 * address followed by the rows it is given.
 */
#include "browser/account_dialog.h"

#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

#include "browser/account_text.h"

namespace velto {

namespace {

constexpr int dialog_width = 550;
// Pixels the shortened address may take. The content column is 550 - 2 * 30 = 490 wide, which
// leaves 160 for the row's label and the gap.
constexpr int source_width = 330;

constexpr auto dialog_style =
    "QDialog { background-color: #2D1435; border: 2px solid white; border-radius: 10px; }"
    "QLabel { color: white; font-size: 16px; font-family: 'Segoe UI'; }";
// Set on the header label itself, so its 20px wins over the 16px of the dialog's QLabel rule,
// while the white text colour still comes from that rule.
constexpr auto header_style = "font-size: 20px; font-weight: bold; padding: 15px;";
constexpr auto separator_style = "background-color: white; color: white; border: none;";
constexpr auto value_style = "font-weight: bold;";
constexpr auto close_style =
    "QPushButton { background-color: transparent; border: 1px solid white; color: white; border-radius: 5px; }"
    "QPushButton:hover { background-color: rgba(255, 255, 255, 0.1); }";

}  // namespace

AccountDialog::AccountDialog(QWidget* parent, const std::optional<QJsonValue>& account_data) : DraggableDialog(parent) {
    build();
    add_info_row(QStringLiteral("Playlist Expiry Date"), account_expiry_value(account_data));
}

AccountDialog::AccountDialog(QWidget* parent, const QString& masked_source,
                             const QList<std::pair<QString, QString>>& counts)
    : DraggableDialog(parent) {
    build();
    // The value starts empty because its text depends on the label's own font. Polishing applies
    // the 16px bold style sheets first; measured before that, another font could give a wrong cut.
    QLabel* source = add_info_row(QStringLiteral("Playlist"), QString());
    // The dialog keeps its width: a long address loses its middle, and the whole (masked) one is a tooltip.
    source->ensurePolished();
    const QFontMetrics metrics(source->font());
    source->setText(metrics.elidedText(masked_source, Qt::ElideMiddle, source_width));
    // A tool tip reads a text that looks like markup as rich text.
    source->setToolTip(Qt::mightBeRichText(masked_source) ? Qt::convertFromPlainText(masked_source) : masked_source);
    // A screen reader gets the whole masked address here, as the visible text may have lost its
    // middle.
    source->setAccessibleName(QStringLiteral("Playlist address"));
    source->setAccessibleDescription(masked_source);
    for (const auto& [label, value] : counts) add_info_row(label, value);
    // Several rows: some air before the button.
    content_layout->addSpacing(15);
}

void AccountDialog::build() {
    setWindowTitle(QStringLiteral("Account"));
    setFixedWidth(dialog_width);
    setStyleSheet(QString::fromLatin1(dialog_style));

    auto* outer = new QVBoxLayout(this);
    // No side margins here, so the separator runs from edge to edge; the rows get their 30 pixels
    // from the content column's own margins.
    outer->setContentsMargins(0, 0, 0, 20);
    outer->setSpacing(0);

    auto* header = new QLabel(QStringLiteral("Account"), this);
    header->setAlignment(Qt::AlignCenter);
    header->setStyleSheet(QString::fromLatin1(header_style));
    outer->addWidget(header);

    auto* separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFixedHeight(1);
    separator->setStyleSheet(QString::fromLatin1(separator_style));
    outer->addWidget(separator);
    outer->addSpacing(20);

    content_layout = new QVBoxLayout;
    content_layout->setContentsMargins(30, 0, 30, 0);
    content_layout->setSpacing(15);
    outer->addLayout(content_layout);
    // The rows go in the middle: the stretch and the button row follow them.
    outer->addStretch();

    close_btn = new QPushButton(QStringLiteral("CLOSE"), this);
    close_btn->setFixedSize(100, 35);
    close_btn->setCursor(Qt::PointingHandCursor);
    close_btn->setStyleSheet(QString::fromLatin1(close_style));
    connect(close_btn, &QPushButton::clicked, this, &QDialog::accept);
    auto* button_row = new QHBoxLayout;
    button_row->addStretch();
    button_row->addWidget(close_btn);
    button_row->addStretch();
    outer->addLayout(button_row);

    setModal(true);
}

// Rows stand in the order of the calls. The dialog is the parent of both labels and deletes them,
// so the returned pointer must not be used after the dialog is gone.
QLabel* AccountDialog::add_info_row(const QString& label, const QString& value) {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(label, this));
    row->addStretch();
    auto* value_lbl = new QLabel(value, this);
    value_lbl->setTextFormat(Qt::PlainText);  // what the server or the playlist address says, as written
    value_lbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value_lbl->setStyleSheet(QString::fromLatin1(value_style));
    row->addWidget(value_lbl);
    content_layout->addLayout(row);
    return value_lbl;
}

}  // namespace velto
