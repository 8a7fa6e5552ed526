#pragma once

#include <QMainWindow>

namespace velto {

class UI : public QMainWindow {
    Q_OBJECT
public:
    explicit UI(QWidget* parent = nullptr);
};

}  // namespace velto
