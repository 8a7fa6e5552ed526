#include "browser/ui.h"

namespace velto {

UI::UI(QWidget* parent) : QMainWindow(parent) {
    setWindowTitle(QStringLiteral("Velto TV (Premium Edition)"));
    resize(1280, 800);
}

}  // namespace velto
