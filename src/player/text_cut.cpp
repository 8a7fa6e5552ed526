#include "player/text_cut.h"

#include <algorithm>

namespace velto {

QString cut_for_display(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    qsizetype keep = std::max<qsizetype>(limit, 1);
    if (text.at(keep - 1).isHighSurrogate()) --keep;
    return text.left(keep) + QChar(0x2026);
}

}  // namespace velto
