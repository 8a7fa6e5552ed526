#include "browser/keyboard_open.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <utility>

namespace velto {

namespace {

class EnterOpener : public QObject {
public:
    EnterOpener(QAbstractItemView* view, std::function<void(const QModelIndex&)> open)
        : QObject(view), view_(view), open_(std::move(open)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != view_ || event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // The keypad's Enter carries the keypad modifier; any other modifier means another command.
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        const QModelIndex current = view_->currentIndex();
        // (An open editor would take the key itself; these lists edit nothing.)
        if (!current.isValid()) return false;
        // Copied first: opening may rebuild the page this view belongs to.
        const auto open = open_;
        open(current);
        return true;
    }

private:
    QAbstractItemView* view_;
    std::function<void(const QModelIndex&)> open_;
};

}  // namespace

void open_on_enter(QAbstractItemView* view, std::function<void(const QModelIndex&)> open) {
    view->installEventFilter(new EnterOpener(view, std::move(open)));
}

}  // namespace velto
