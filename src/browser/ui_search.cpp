#include <QScrollArea>
#include <QVBoxLayout>

#include "browser/ui.h"

namespace velto {

void UI::setup_search_page_ui() {
    auto* layout = new QVBoxLayout(search_results_page);
    layout->setContentsMargins(0, 0, 0, 0);
    search_scroll_area = new QScrollArea(search_results_page);
    search_scroll_area->setWidgetResizable(true);
    search_scroll_area->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    search_scroll_content = new QWidget();
    search_scroll_layout = new QVBoxLayout(search_scroll_content);
    search_scroll_layout->setContentsMargins(20, 20, 20, 20);
    search_scroll_layout->setSpacing(30);
    search_scroll_area->setWidget(search_scroll_content);
    layout->addWidget(search_scroll_area);
}

void UI::on_search(const QString& text) { search_text = text.toLower(); }

}  // namespace velto
