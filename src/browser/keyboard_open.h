#pragma once

#include <QModelIndex>
#include <functional>

class QAbstractItemView;

namespace velto {

// Enter or Return on a list opens its current row the way a click on that row does: how people who browse
// with the keyboard or a screen reader open a category, a poster, a channel, a season or an episode.
// Keys only: the view's own `activated` signal also fires on clicks in some styles, and the click
// handlers already run for those.
void open_on_enter(QAbstractItemView* view, std::function<void(const QModelIndex&)> open);

}  // namespace velto
