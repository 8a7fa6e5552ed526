#pragma once

#include <QAbstractItemView>
#include <QListView>
#include <QListWidget>
#include <QModelIndex>

namespace velto {

// Qt 6.4's list view tells accessibility that its current row has the focus whenever the row changes, even
// while the view is hidden or another widget has the keyboard: a screen reader then follows that row away
// from where the keyboard really is (the category list after a favorite is toggled, the season list while
// the play button has the keyboard). These views say so only while they have the keyboard.
template <class View>
class FocusHonestView : public View {
public:
    using View::View;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        if (this->hasFocus())
            View::currentChanged(current, previous);
        else
            QAbstractItemView::currentChanged(current, previous);  // everything but the announcement
    }
};

using ListView = FocusHonestView<QListView>;
using ListWidget = FocusHonestView<QListWidget>;

}  // namespace velto
