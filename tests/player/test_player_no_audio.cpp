/*
 * Plays a video on a machine that reports no audio outputs and checks that the picture, the volume
 * setting and a second start all work without sound. The setup case ends the run if an output
 * device is present, and one long case then takes a single player from start to end and back to
 * playing.
 */
#include <QAudioDevice>
#include <QAudioOutput>
#include <QMediaDevices>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "player/controls_overlay.h"
#include "player/player.h"
#include "player_test_support.h"

using namespace velto;
using namespace velto::testing;

// Runs with PULSE_SERVER pointing at a socket that does not exist: the machine has no sound device.
class TestPlayerNoAudio : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(data_dir.isValid());
        QVERIFY(prepare_test_environment(data_dir));
        QVERIFY2(QMediaDevices::audioOutputs().isEmpty(), "this test needs a machine without sound devices");
    }

    void video_plays_without_sound_and_the_volume_is_kept() {
        LogCapture log;
        HostWindow host;
        QVERIFY(host.show_active());
        Player* p = host.player;
        QVERIFY(!p->audio_attached());
        QVERIFY(p->media_player->audioOutput() == nullptr);

        p->play(media_path("movie.mp4"));
        QVERIFY(QTest::qWaitFor([p] { return p->media_player->position() > 1500; }, 20000));
        QCOMPARE(p->media_player->playbackState(), QMediaPlayer::PlayingState);
        QCOMPARE(p->media_player->error(), QMediaPlayer::NoError);

        // The slider writes 55 to the settings, and Up then adds 5 to make 60. The first M gives
        // 0, and the second must bring back 60, the level just before muting.
        p->overlay->vol_slider->setValue(55);
        QCOMPARE(p->volume_percent(), 55);
        QCOMPARE(
            QSettings(QStringLiteral("Velto TV"), QStringLiteral("Velto TV")).value(QStringLiteral("volume")).toInt(),
            55);
        QTest::keyClick(p, Qt::Key_Up);
        QCOMPARE(p->volume_percent(), 60);
        QTest::keyClick(p, Qt::Key_M);
        QCOMPARE(p->volume_percent(), 0);
        QTest::keyClick(p, Qt::Key_M);
        QCOMPARE(p->volume_percent(), 60);

        // Playing through to the end and starting again works too.
        QVERIFY(QTest::qWaitFor([p] { return p->media_player->mediaStatus() == QMediaPlayer::EndOfMedia; }, 20000));
        // Called without a path, play() has to start the media already loaded, which stands at its
        // end here.
        p->play();
        QVERIFY(QTest::qWaitFor([p] { return p->media_player->playbackState() == QMediaPlayer::PlayingState; }, 20000));
        p->stop();
    }

private:
    QTemporaryDir data_dir;
};

VELTO_PLAYER_TEST_MAIN(TestPlayerNoAudio)
#include "test_player_no_audio.moc"
