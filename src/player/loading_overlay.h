#pragma once

#include <QPointer>
#include <QWidget>

class QTimer;

namespace velto {

// The spinner window: a turning golden ring over the word "PRELOADING...".
class LoadingOverlay : public QWidget {
    Q_OBJECT
public:
    // `parent` is accepted for symmetry with the other windows and not used: the spinner is a top-level window.
    explicit LoadingOverlay(QWidget* parent = nullptr);

    void rotate();

    int angle = 0;
    QPointer<QTimer> timer;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace velto
