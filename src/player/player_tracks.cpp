/*
 * Lets the user pick audio and subtitle tracks in a modal dialog and applies the choice. Both
 * pickers build a list of options, run the dialog, return the keyboard to the player and stop
 * there if it was cancelled. Audio goes straight to the engine. Subtitles go through
 * apply_subtitle_selection, which clears the old cues before it turns to a file, an embedded
 * track, automatic choice or nothing.
 */
#include <QApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMediaMetaData>
#include <QTimer>

#include "player/player.h"
#include "player/subtitle_files.h"
#include "player/subtitle_label.h"
#include "player/track_selection_dialog.h"
#include "shell/log.h"

namespace velto {

namespace {

// The engine's description of a track as a row label: its title or "{fallback} {n}", then its language.
QString track_label(const QMediaMetaData& meta, const QString& fallback, int index) {
    QString label = meta.value(QMediaMetaData::Title).toString().trimmed();
    // Indexes start at 0 but labels at 1: an untitled German track at index 1 reads "Audio Track 2
    // (German)". A title of blanks counts as untitled because of the trim above.
    if (label.isEmpty()) label = QStringLiteral("%1 %2").arg(fallback).arg(index + 1);
    const QVariant language = meta.value(QMediaMetaData::Language);
    if (language.isValid()) {
        const auto lang = language.value<QLocale::Language>();
        // These two values name no real language, so no suffix is added for them.
        if (lang != QLocale::AnyLanguage && lang != QLocale::C)
            label += QStringLiteral(" (%1)").arg(QLocale::languageToString(lang));
    }
    return label;
}

// A closed dialog hands the keyboard back to the player: a window manager re-activates the main window
// by itself, a bare X server leaves no window active, and the keys would go nowhere.
void return_keyboard(Player* player) {
    if (QWidget* top = player->window(); top != nullptr && QApplication::activeWindow() != top) top->activateWindow();
    player->setFocus(Qt::OtherFocusReason);
}

}  // namespace

void Player::show_audio_selection() {
    const QList<QMediaMetaData> tracks = media_player->audioTracks();
    if (tracks.isEmpty()) return;
    QList<TrackSelectionDialog::Option> options;
    for (int i = 0; i < tracks.size(); ++i)
        options.append({track_label(tracks[i], QStringLiteral("Audio Track"), i), SubtitleChoice::index(i)});
    TrackSelectionDialog dialog(QStringLiteral("Audio Track"), options,
                                SubtitleChoice::index(media_player->activeAudioTrack()), this);
    const int result = dialog.exec();
    // Done before the result is checked, so that the keys work after a cancelled dialog too.
    return_keyboard(this);
    if (result != QDialog::Accepted) return;
    const SubtitleChoice chosen = dialog.get_selected_option();
    // Only an index into the list shown may pass; -1 would make the engine switch audio off.
    if (chosen.is_external() || chosen.track < 0 || chosen.track >= tracks.size()) return;
    log_line(QStringLiteral("DEBUG: Audio track %1 chosen").arg(chosen.track));
    media_player->setActiveAudioTrack(chosen.track);
}

void Player::show_subtitle_selection() {
    // Negative indexes are reserved: -2 is automatic and -1 is off, while 0 and up are embedded
    // tracks. apply_subtitle_selection relies on the same values.
    QList<TrackSelectionDialog::Option> options{{QStringLiteral("AUTO"), SubtitleChoice::index(-2)},
                                                {QStringLiteral("OFF"), SubtitleChoice::index(-1)}};
    const QStringList beside = subtitle_files_beside(media_player->source().toLocalFile());
    // The file in use is listed by itself, since it need not lie beside the video.
    if (current_subtitle_option.is_external()) {
        options.append({QStringLiteral("Active: %1").arg(QFileInfo(current_subtitle_option.external_path).fileName()),
                        current_subtitle_option});
    }
    for (const QString& path : beside) {
        const SubtitleChoice found = SubtitleChoice::external(normalise_subtitle_path(path));
        // Already listed as active above. The comparison works because apply_subtitle_selection
        // stores external paths normalised in the same way.
        if (found == current_subtitle_option) continue;
        options.append({QStringLiteral("Found: %1").arg(QFileInfo(path).fileName()), found});
    }
    const QList<QMediaMetaData> tracks = media_player->subtitleTracks();
    for (int n = 0; n < tracks.size(); ++n)
        options.append({track_label(tracks[n], QStringLiteral("Subtitle Track"), n), SubtitleChoice::index(n)});

    TrackSelectionDialog dialog(QStringLiteral("Subtitle Track"), options, current_subtitle_option, this);
    const int result = dialog.exec();
    return_keyboard(this);
    if (result != QDialog::Accepted) return;
    apply_subtitle_selection(dialog.get_selected_option());
}

void Player::apply_subtitle_selection(SubtitleChoice sel) {
    log_line(QStringLiteral("DEBUG: Applying subtitle selection: %1").arg(sel.describe()));
    if (sel.is_external()) sel.external_path = normalise_subtitle_path(sel.external_path);
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
    // Decoding an embedded subtitle track crashes the FFmpeg back end of this Qt inside FFmpeg; the choice
    // is refused with a word on the video and whatever shows now keeps showing.
    if (!sel.is_external() && sel.track >= 0) {
        log_line(QStringLiteral("DEBUG: Embedded subtitle track %1 not activated: Qt %2 cannot decode it safely")
                     .arg(sel.track)
                     .arg(QString::fromLatin1(qVersion())));
        subtitle_label->set_temporary_text(QStringLiteral("Embedded subtitles need a newer Qt"), 3000);
        return;
    }
#endif
    // Set only once the choice is not refused, so after a refusal the dialog still gets the
    // earlier choice as the current one.
    current_subtitle_option = sel;
    subtitle_timer->stop();
    external_subs.clear();
    // With the timer stopped no tick would replace the last cue, so its text is removed here.
    subtitle_label->setText(QString());
    if (sel.is_external()) {
        // This restarts the timer if the file yields cues, and turns any embedded track off.
        load_external_srt(sel.external_path);
    } else if (sel.track == -1) {
        media_player->setActiveSubtitleTrack(-1);
    } else if (sel.track == -2) {
        auto_discover_srt();
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        // Still empty when no matching file was found or it held no cues; only then does the first
        // embedded track serve. The stored choice stays -2 either way.
        if (external_subs.isEmpty()) media_player->setActiveSubtitleTrack(0);
#endif
    } else {
        media_player->setActiveSubtitleTrack(sel.track);
    }
}

}  // namespace velto
