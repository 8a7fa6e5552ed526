/*
 * Exercises the choice of subtitle and audio tracks from the outside: by button, by key and by
 * direct call, with the clicks inside the dialog made by a ModalDriver callback. The driver has to
 * exist before the dialog opens, as the opening call returns only once the dialog is closed. The
 * callbacks copy what they see into local variables, and the test compares those afterwards with
 * the player's choice, its loaded cues and the media player's active track. In SubtitleChoice an
 * index of -2 stands for AUTO, -1 for OFF and 0 for the first embedded track, while an external
 * choice carries a path.
 */
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMediaMetaData>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "player/controls_overlay.h"
#include "player/player.h"
#include "player/subtitle_label.h"
#include "player/track_selection_dialog.h"
#include "player_test_support.h"
#include "screen_support.h"

using namespace velto;
using namespace velto::testing;

namespace {

constexpr int long_wait = 20000;

// One cue from 0 to 60 s, so it covers position 0 as well as normal playback.
QByteArray srt_of(const char* text) { return QByteArray("1\n00:00:00,000 --> 00:01:00,000\n") + text + "\n"; }

// Row texts from top to bottom, mark included, so that one comparison checks order, wording and
// mark together.
QStringList row_texts(const TrackSelectionDialog* d) {
    QStringList rows;
    for (int i = 0; i < d->list_widget->count(); ++i) rows << d->list_widget->item(i)->text();
    return rows;
}

// Index of the first row starting with the prefix, or -1. Matching by prefix leaves out the mark
// at the end of the text. A -1 passed on to click_row fails there, as item(-1) is null.
int row_of(const TrackSelectionDialog* d, const QString& prefix) {
    for (int i = 0; i < d->list_widget->count(); ++i)
        if (d->list_widget->item(i)->text().startsWith(prefix)) return i;
    return -1;
}

// Selects a row the way a person does: a click on it.
void click_row(TrackSelectionDialog* d, int row) {
    // A failed check in here ends only this helper; the caller goes on, so a dialog is still
    // closed and the test does not hang in it.
    QListWidgetItem* item = d->list_widget->item(row);
    QVERIFY(item != nullptr);
    // visualItemRect is in viewport coordinates, so the click has to go to the viewport and not to
    // the list widget itself.
    const QRect r = d->list_widget->visualItemRect(item);
    QTest::mouseClick(d->list_widget->viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(d->list_widget->currentRow(), row);
}

// Every control of the dialog carries a name a screen reader can speak, and every row a text.
void check_accessible(const TrackSelectionDialog* d) {
    // findChildren goes down the whole tree, so it also returns the widgets Qt creates inside the
    // list.
    for (const QWidget* w : d->findChildren<QWidget*>()) {
        if (w->parentWidget() != d && w->parentWidget() != nullptr &&
            qobject_cast<const QListWidget*>(w->parentWidget()))
            continue;  // the list's own viewport and scroll bars
        if (qobject_cast<const QPushButton*>(w) || qobject_cast<const QListWidget*>(w))
            QVERIFY2(!w->accessibleName().isEmpty(), w->metaObject()->className());
    }
    for (int i = 0; i < d->list_widget->count(); ++i)
        QVERIFY(!d->list_widget->item(i)->data(Qt::AccessibleTextRole).toString().isEmpty());
}

}  // namespace

// QObject has to be the first base class, as moc requires; the rig supplies host, videos, log and
// the helpers used below.
class TestPlayerTracks : public QObject, PlayerTestRig {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(prepare_run()); }

    void init() {
        QVERIFY(copy_clip());
        QVERIFY(open_host());
    }

    void cleanup() { close_host(); }

    void subtitle_rows_marks_and_choices() {
        // Of the four files, the two whose names begin with the video's base name and end in .srt,
        // in either case, are to be offered. sub.srt and clip.txt must not appear.
        write_file(videos->filePath(QStringLiteral("clip.srt")), srt_of("From the clip file"));
        write_file(videos->filePath(QStringLiteral("clip.en.SRT")), srt_of("English file"));
        write_file(videos->filePath(QStringLiteral("sub.srt")), srt_of("Not beside this video"));
        write_file(videos->filePath(QStringLiteral("clip.txt")), "not a subtitle");
        Player* p = host->player;
        p->play(videos->filePath(QStringLiteral("clip.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(p->media_player->playbackState() == QMediaPlayer::PlayingState, long_wait);
        // An automatic find does not make the choice external.
        QCOMPARE(p->external_subs.size(), 1);
        // So the dialog opens with AUTO marked although a file is already loaded.
        QVERIFY(p->current_subtitle_option.is_auto());

        const QString clip_srt = QDir(videos->path()).filePath(QStringLiteral("clip.srt"));
        QStringList first_rows;
        // Returning false tells the driver that this modal is not the one meant; true means it was
        // dealt with, and count then shows one handled dialog.
        auto pick_found = std::make_unique<ModalDriver>([&](QWidget* modal) {
            auto* d = qobject_cast<TrackSelectionDialog*>(modal);
            if (d == nullptr) return false;
            first_rows = row_texts(d);
            // The test macros leave the enclosing function with a plain return, which does not fit
            // a callback returning bool. Wrapped in a void lambda, a failed check skips only the
            // rest of the checks, and the click on OK still closes the dialog.
            [&] {
                QCOMPARE(d->windowTitle(), QStringLiteral("Subtitle Track"));
                QVERIFY(d->browse_btn);
                QCOMPARE(d->browse_btn->text(), QStringLiteral("BROWSE..."));
                QCOMPARE(d->ok_btn->text(), QStringLiteral("OK"));
                QCOMPARE(d->cancel_btn->text(), QStringLiteral("CANCEL"));
                QCOMPARE(d->width(), 400);
                QCOMPARE(d->list_widget->currentRow(), 0);  // AUTO is marked and highlighted
                check_accessible(d);
                // The look, as it is on the screen: the dialog over the playing video.
                QTest::qWait(300);
                // Taken from the screen and not by rendering the dialog, so the picture shows what
                // lies around and under it. The copy is cut to the rectangle enclosing both
                // windows.
                const QImage screen = capture_screen();
                QVERIFY(!screen.isNull());
                QVERIFY(screen.copy(host->frameGeometry().united(d->frameGeometry()))
                            .save(QStringLiteral(VELTO_ARTIFACTS_DIR "/subtitle_dialog_found_file.png")));
                click_row(d, row_of(d, QStringLiteral("Found: clip.srt")));
                // Selecting moves the highlight, not the mark.
                QVERIFY(d->list_widget->currentItem()->text().endsWith(QStringLiteral("☐")));
            }();
            QTest::mouseClick(d->ok_btn, Qt::LeftButton);
            return true;
        });
        // Blocks until the driver has clicked OK, so the results can be read on the next lines.
        QTest::mouseClick(p->overlay->sub_btn, Qt::LeftButton);
        QCOMPARE(pick_found->count, 1);
        // Ends the first driver before the second is made, so that two of them never compete for
        // the same kind of dialog.
        pick_found.reset();
        // Closed, it hands the keyboard back to the player.
        QTRY_COMPARE(QApplication::activeWindow(), host.get());
        QCOMPARE(QApplication::focusWidget(), p);
        // AUTO and OFF come first, then the found files by name: "clip.en.SRT" sorts before
        // "clip.srt" because 'e' precedes 's'. The rows were read before the click, so AUTO still
        // has the mark.
        QCOMPARE(first_rows,
                 (QStringList{QStringLiteral("AUTO  ☑"), QStringLiteral("OFF  ☐"),
                              QStringLiteral("Found: clip.en.SRT  ☐"), QStringLiteral("Found: clip.srt  ☐")}));
        QVERIFY(p->current_subtitle_option.is_external());
        QCOMPARE(p->current_subtitle_option.external_path, clip_srt);
        // Choosing the file that was already loaded replaces its cue; a second copy would make the
        // size 2.
        QCOMPARE(p->external_subs.size(), 1);
        QVERIFY(p->subtitle_timer->isActive());
        QVERIFY(log->contains(QStringLiteral("DEBUG: Applying subtitle selection: ('external', '%1')").arg(clip_srt)));
        QTRY_COMPARE(p->subtitle_label->text(), QStringLiteral("From the clip file"));

        // The chosen file is listed once, as the active row; choosing OFF then hides its text at once.
        QStringList second_rows;
        auto pick_off = std::make_unique<ModalDriver>([&](QWidget* modal) {
            auto* d = qobject_cast<TrackSelectionDialog*>(modal);
            if (d == nullptr) return false;
            second_rows = row_texts(d);
            // Row 1 is OFF.
            click_row(d, 1);
            QTest::mouseClick(d->ok_btn, Qt::LeftButton);
            return true;
        });
        p->show_subtitle_selection();
        pick_off.reset();
        // The active file moves ahead of the found ones and is left out of them, so the list still
        // has four rows.
        QCOMPARE(second_rows,
                 (QStringList{QStringLiteral("AUTO  ☐"), QStringLiteral("OFF  ☐"),
                              QStringLiteral("Active: clip.srt  ☑"), QStringLiteral("Found: clip.en.SRT  ☐")}));
        // OFF clears everything at once: cues, timer, visible text and embedded track. None of
        // these checks waits for a tick.
        QCOMPARE(p->current_subtitle_option, SubtitleChoice::index(-1));
        QVERIFY(p->external_subs.isEmpty());
        QVERIFY(!p->subtitle_timer->isActive());
        QVERIFY(!p->subtitle_label->isVisible());
        QCOMPARE(p->media_player->activeSubtitleTrack(), -1);

        // CANCEL changes nothing. The dialog is reached from the keyboard too: S, as the player holds the keys.
        ModalDriver cancel([&](QWidget* modal) {
            auto* d = qobject_cast<TrackSelectionDialog*>(modal);
            if (d == nullptr) return false;
            // AUTO is highlighted first, so a CANCEL that applied the highlighted row would change
            // the choice from -1 to -2 and fail below.
            click_row(d, 0);
            QTest::mouseClick(d->cancel_btn, Qt::LeftButton);
            return true;
        });
        // Sent to the player, which has to hold the focus for S to work; returns after the dialog
        // is closed.
        QTest::keyClick(p, Qt::Key_S);
        QCOMPARE(cancel.count, 1);
        QCOMPARE(p->current_subtitle_option, SubtitleChoice::index(-1));
    }

    // The main window's Back stops the player and hides its page; the subtitle window is a window of its own
    // and used to come back over the page shown then, at the next tick, as long as a cue covered the position.
    void subtitles_stay_hidden_while_the_player_is_hidden() {
        write_file(videos->filePath(QStringLiteral("clip.srt")), srt_of("From the clip file"));
        Player* p = host->player;
        p->play(videos->filePath(QStringLiteral("clip.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(p->subtitle_label->isVisible(), long_wait);
        QCOMPARE(p->subtitle_label->text(), QStringLiteral("From the clip file"));

        // Stopping sets the position back to 0, which the cue starting at 0 still covers. Without
        // that the label would be hidden for lack of a cue and the test would prove nothing.
        p->stop();
        p->hide();
        QVERIFY(!p->subtitle_label->isVisible());
        // Watches for 600 ms in steps, since a single look could fall between two ticks.
        for (int tick = 0; tick < 6; ++tick) {
            QTest::qWait(100);
            QVERIFY2(!p->subtitle_label->isVisible(), "the subtitle window came back over another page");
        }

        // Shown and played again, the cues are still there.
        p->show();
        // Needed after stop(), and the label may only return now that the player is visible again.
        p->play(videos->filePath(QStringLiteral("clip.mp4")));
        QTRY_VERIFY_WITH_TIMEOUT(p->subtitle_label->isVisible(), long_wait);
        QCOMPARE(p->subtitle_label->text(), QStringLiteral("From the clip file"));
    }

    void browse_chooses_a_file_and_a_cancelled_chooser_keeps_the_dialog() {
        // In a folder of its own and under another name, so the file is loaded only if the chooser
        // delivers it.
        QDir(videos->path()).mkdir(QStringLiteral("subs"));
        const QString picked = videos->filePath(QStringLiteral("subs/picked.srt"));
        write_file(picked, srt_of("Picked by hand"));
        Player* p = host->player;
        p->play(videos->filePath(QStringLiteral("clip.mp4")));

        // First the chooser is cancelled: the track dialog stays open; then a file is chosen in it,
        // typed with "." and ".." segments, and it wins over the highlighted row.
        int choosers = 0;
        // Starts false, so a callback that never gets this far fails the check.
        bool still_open_after_cancel = false;
        // Two drivers are at work together, because the file chooser opens on top of the track
        // dialog. The cast tells them apart: each returns false for the other's dialog.
        ModalDriver files([&](QWidget* modal) {
            auto* chooser = qobject_cast<QFileDialog*>(modal);
            if (chooser == nullptr) return false;
            ++choosers;
            if (choosers == 1) {
                chooser->reject();
                return true;
            }
            // The object name Qt's own file dialog gives its name field; a native dialog has no
            // such child.
            auto* name_edit = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            const QString typed = videos->path() + QStringLiteral("/subs/./../subs/picked.srt");
            if (name_edit != nullptr) name_edit->setText(typed);
            // The typed name reaches selectedFiles() with a delay. Accepting earlier could hand
            // back an empty selection.
            if (!QTest::qWaitFor([&] { return !chooser->selectedFiles().isEmpty(); }, 5000))
                qWarning() << "the chooser holds no file";
            // QFileDialog::done is protected while QDialog::done is public. The call is virtual,
            // so the file dialog's own version still runs.
            static_cast<QDialog*>(chooser)->done(QDialog::Accepted);
            return true;
        });
        ModalDriver tracks([&](QWidget* modal) {
            auto* d = qobject_cast<TrackSelectionDialog*>(modal);
            if (d == nullptr) return false;
            // Highlights OFF, so the later result proves that a browsed file outranks the
            // highlighted row.
            click_row(d, 1);
            // Comes back only when the chooser has closed, so the next line sees the dialog as the
            // cancelled chooser left it.
            QTest::mouseClick(d->browse_btn, Qt::LeftButton);
            // A rejected dialog also has result 0, so visibility is what shows that it is still
            // open.
            still_open_after_cancel = d->isVisible() && d->result() == 0;
            if (still_open_after_cancel) QTest::mouseClick(d->browse_btn, Qt::LeftButton);
            // OK is never clicked: a chosen file has to close the track dialog by itself, or
            // show_subtitle_selection would not return.
            return true;
        });
        p->show_subtitle_selection();
        QCOMPARE(choosers, 2);
        QVERIFY(still_open_after_cancel);
        QVERIFY(p->current_subtitle_option.is_external());
        // The typed "/subs/./../subs/picked.srt" has to be stored as "/subs/picked.srt", so that
        // the same file always has the same text.
        QCOMPARE(p->current_subtitle_option.external_path, QDir::cleanPath(picked));
        QCOMPARE(p->external_subs.size(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(p->subtitle_label->text(), QStringLiteral("Picked by hand"), long_wait);
    }

    void an_external_choice_is_stored_normalised_and_reloaded_from_disk() {
        write_file(videos->filePath(QStringLiteral("a.srt")), srt_of("Version one"));
        Player* p = host->player;
        p->play(videos->filePath(QStringLiteral("clip.mp4")));
        // "//x/..//./a.srt" reduces to "/a.srt". The test creates no folder x, so the path has to
        // be cleaned as text before the file is opened.
        p->apply_subtitle_selection(SubtitleChoice::external(videos->path() + QStringLiteral("//x/..//./a.srt")));
        QCOMPARE(p->current_subtitle_option.external_path, videos->filePath(QStringLiteral("a.srt")));
        // value(0) gives a default cue when the list is empty, so a failed load shows as a text
        // mismatch instead of an assertion.
        QCOMPARE(p->external_subs.value(0).text, QStringLiteral("Version one"));
        // The same file chosen again (the "Active:" row) is read again.
        write_file(videos->filePath(QStringLiteral("a.srt")), srt_of("Version two"));
        // The path is unchanged and only the content differs, so skipping the reload for an equal
        // choice would leave "Version one".
        p->apply_subtitle_selection(p->current_subtitle_option);
        QCOMPARE(p->external_subs.value(0).text, QStringLiteral("Version two"));
        // A file without cues: the load error shows over the video, no subtitles at all.
        write_file(videos->filePath(QStringLiteral("a.srt")), "nothing here\n");
        p->apply_subtitle_selection(p->current_subtitle_option);
        QVERIFY(p->external_subs.isEmpty());
        QCOMPARE(p->subtitle_label->text(), QStringLiteral("--- SRT LOAD ERROR ---"));
        // A chosen file that fails does not bring in an embedded track as a substitute.
        QCOMPARE(p->media_player->activeSubtitleTrack(), -1);
    }

    void embedded_tracks_are_listed_and_handled_safely() {
        Player* p = host->player;
        p->play(media_path("movie.mkv"));
        // Tracks are known only after the file has been opened, which happens after play has
        // returned. The media file has to hold exactly one subtitle track.
        QTRY_VERIFY_WITH_TIMEOUT(p->media_player->subtitleTracks().size() == 1, long_wait);
        QTRY_VERIFY_WITH_TIMEOUT(p->media_player->playbackState() == QMediaPlayer::PlayingState, long_wait);

        QStringList rows;
        ModalDriver pick_embedded([&](QWidget* modal) {
            auto* d = qobject_cast<TrackSelectionDialog*>(modal);
            if (d == nullptr) return false;
            rows = row_texts(d);
            // Found by name and not by number, since the rows of files would shift the embedded
            // ones.
            click_row(d, row_of(d, QStringLiteral("English")));
            QTest::mouseClick(d->ok_btn, Qt::LeftButton);
            return true;
        });
        p->show_subtitle_selection();
        QCOMPARE(rows, (QStringList{QStringLiteral("AUTO  ☑"), QStringLiteral("OFF  ☐"),
                                    QStringLiteral("English (English)  ☐")}));
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
        // Decoding it would crash inside FFmpeg: a word over the video instead, and the choice stays.
        QCOMPARE(p->subtitle_label->text(), QStringLiteral("Embedded subtitles need a newer Qt"));
        QVERIFY(p->subtitle_label->isVisible());
        // The refused pick is not stored, so the choice is still the AUTO it was before the
        // dialog.
        QVERIFY(p->current_subtitle_option.is_auto());
        QCOMPARE(p->media_player->activeSubtitleTrack(), -1);
        // AUTO without a file beside the video does not fall back to the embedded track here.
        p->apply_subtitle_selection(SubtitleChoice::index(-2));
        QCOMPARE(p->media_player->activeSubtitleTrack(), -1);
#else
        QCOMPARE(p->current_subtitle_option, SubtitleChoice::index(0));
        // The choice is stored at once, but the backend may need time to switch.
        QTRY_COMPARE(p->media_player->activeSubtitleTrack(), 0);
#endif
        // The position has to advance by more than 300 ms from here: a player that stalled on the
        // switch could still report the playing state.
        const qint64 before = p->media_player->position();
        QTRY_VERIFY_WITH_TIMEOUT(p->media_player->position() > before + 300, long_wait);
        QCOMPARE(p->media_player->playbackState(), QMediaPlayer::PlayingState);
    }

    void audio_tracks_are_listed_and_switched() {
        Player* p = host->player;
        p->play(media_path("movie.mkv"));
        QTRY_VERIFY_WITH_TIMEOUT(p->media_player->audioTracks().size() == 2, long_wait);
        QTRY_VERIFY_WITH_TIMEOUT(p->media_player->playbackState() == QMediaPlayer::PlayingState, long_wait);
        QStringList rows;
        // Starts true, the wrong answer, so a dialog that was never seen cannot pass for one
        // without the button.
        bool has_browse = true;
        auto pick = std::make_unique<ModalDriver>([&](QWidget* modal) {
            auto* d = qobject_cast<TrackSelectionDialog*>(modal);
            if (d == nullptr) return false;
            rows = row_texts(d);
            // The audio dialog is built without BROWSE, which leaves this pointer null.
            has_browse = !d->browse_btn.isNull();
            check_accessible(d);
            // Row 1 is the second track: audio has no AUTO or OFF rows, so here row and track
            // number are the same.
            click_row(d, 1);
            QTest::mouseClick(d->ok_btn, Qt::LeftButton);
            return true;
        });
        QTest::mouseClick(p->overlay->audio_btn, Qt::LeftButton);
        pick.reset();
        // The track playing by default carries the mark although the user has not chosen one.
        QCOMPARE(rows, (QStringList{QStringLiteral("English (English)  ☑"), QStringLiteral("Français (French)  ☐")}));
        QVERIFY(!has_browse);
        QTRY_COMPARE(p->media_player->activeAudioTrack(), 1);
        const qint64 before = p->media_player->position();
        QTRY_VERIFY_WITH_TIMEOUT(p->media_player->position() > before + 300, long_wait);

        // A, from the keyboard the player holds, opens the same choice; the first track back.
        ModalDriver back([&](QWidget* modal) {
            auto* d = qobject_cast<TrackSelectionDialog*>(modal);
            if (d == nullptr) return false;
            rows = row_texts(d);
            click_row(d, 0);
            QTest::mouseClick(d->ok_btn, Qt::LeftButton);
            return true;
        });
        QTest::keyClick(p, Qt::Key_A);
        QCOMPARE(back.count, 1);
        // The mark has moved to the second track, so the dialog follows the track now active and
        // not the default one.
        QCOMPARE(rows, (QStringList{QStringLiteral("English (English)  ☐"), QStringLiteral("Français (French)  ☑")}));
        QTRY_COMPARE(p->media_player->activeAudioTrack(), 0);
    }

    void the_dialog_drags_by_its_surface_only() {
        QList<TrackSelectionDialog::Option> options{{QStringLiteral("AUTO"), SubtitleChoice::index(-2)},
                                                    {QStringLiteral("OFF"), SubtitleChoice::index(-1)}};
        // Shown without exec, so no driver is needed and the test can act on the dialog directly.
        // The current choice is OFF, which must put the highlight on row 1.
        TrackSelectionDialog d(QStringLiteral("Subtitle Track"), options, SubtitleChoice::index(-1));
        d.move(300, 200);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.list_widget->currentRow(), 1);
        // Read after the window is exposed, since a window manager may put it somewhere other than
        // the requested 300, 200.
        const QPoint start = d.pos();
        QTest::mousePress(&d, Qt::LeftButton, {}, QPoint(10, 10));
        // The local point stays at 10, 10 while the global one is 40 right and 30 down, as in a
        // real drag where the window has yet to follow. A move event has no button of its own, so
        // the held one is in the buttons argument.
        QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), QPointF(d.mapToGlobal(QPoint(10, 10)) + QPoint(40, 30)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&d, &move);
        QTest::mouseRelease(&d, Qt::LeftButton, {}, QPoint(10, 10));
        // From 300, 200 the dialog would come to 340, 230.
        QCOMPARE(d.pos(), start + QPoint(40, 30));
        // The release has to end the drag, or later moves would go on shifting the dialog.
        QVERIFY(!d.moving);
        // A press on a row selects it and does not move the dialog.
        click_row(&d, 0);
        QCOMPARE(d.pos(), start + QPoint(40, 30));
        // The answer follows the highlighted row, even before OK.
        QCOMPARE(d.get_selected_option(), SubtitleChoice::index(-2));
    }
};

VELTO_PLAYER_TEST_MAIN(TestPlayerTracks)
#include "test_player_tracks.moc"
