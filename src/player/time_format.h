#pragma once

#include <QString>

namespace velto {

// The player's time display: "mm:ss" below one hour, else "h:mm:ss" with the hour unpadded.
[[nodiscard]] QString format_player_time(qint64 ms);

// The resume question's time text: "mm:ss" below one hour, else "hh:mm:ss".
[[nodiscard]] QString format_resume_time(qint64 ms);

}  // namespace velto
