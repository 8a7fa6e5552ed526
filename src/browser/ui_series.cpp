#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "browser/ui.h"

namespace velto {

void UI::setup_series_summary_page_ui() {
    auto* layout = new QVBoxLayout(series_page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* top_bar = new QFrame(series_page);
    top_bar->setFixedHeight(60);
    auto* top_layout = new QHBoxLayout(top_bar);
    auto* back = new QPushButton(QStringLiteral("← Back"), top_bar);
    back->setFixedSize(80, 35);
    connect(back, &QPushButton::clicked, this, &UI::stop_and_back);
    top_layout->addWidget(back);
    series_title_lbl = new QLabel(QStringLiteral("Series Name"), top_bar);
    QFont title_font(QStringLiteral("Segoe UI"), 16);
    title_font.setBold(true);
    series_title_lbl->setFont(title_font);
    series_title_lbl->setStyleSheet(QStringLiteral("color: white;"));
    series_title_lbl->setAlignment(Qt::AlignCenter);
    top_layout->addWidget(series_title_lbl, 1);
    layout->addWidget(top_bar);

    auto* content = new QHBoxLayout();
    auto* season_frame = new QFrame(series_page);
    season_frame->setFixedWidth(250);
    season_frame->setStyleSheet(QStringLiteral("border-right: 1px solid rgba(255, 255, 255, 10);"));
    auto* season_layout = new QVBoxLayout(season_frame);
    season_layout->setContentsMargins(0, 0, 0, 0);
    season_list = new QListWidget(season_frame);
    season_list->setObjectName(QStringLiteral("seasonList"));
    season_layout->addWidget(season_list);
    content->addWidget(season_frame);

    auto* episode_frame = new QFrame(series_page);
    auto* episode_layout = new QVBoxLayout(episode_frame);
    episode_layout->setContentsMargins(20, 20, 20, 20);
    episode_view = new QListView(episode_frame);
    episode_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    episode_view->setSpacing(10);
    episode_layout->addWidget(episode_view);
    content->addWidget(episode_frame, 1);
    layout->addLayout(content, 1);
}

}  // namespace velto
