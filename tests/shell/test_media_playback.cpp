// A local media file plays through Qt Multimedia's FFmpeg back end, with sound reaching the session's
// PulseAudio null sink and video drawn in a shown window.
#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QFile>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#include <QtTest>
#include <memory>

#include "shell/app_config.h"

namespace {

QByteArray run(const QString& program, const QStringList& args) {
    QProcess tool;
    tool.start(program, args);
    if (!tool.waitForFinished(10000)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    return tool.readAllStandardOutput();
}

bool ffmpeg_backend_loaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libffmpegmediaplugin");
}

}  // namespace

class TestMediaPlayback : public QObject {
    Q_OBJECT

private:
    // One video window for the whole run: Mesa's software GL on Xvfb crashes when a second video window
    // creates its GL context after the first one was destroyed.
    std::unique_ptr<QWidget> window;
    QPointer<QVideoWidget> video;

private slots:
    void initTestCase() {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || run(QStringLiteral("pactl"), {QStringLiteral("info")}).isEmpty())
            QFAIL("needs the display and PulseAudio of scripts/headless-session.sh");
        window = std::make_unique<QWidget>();
        window->resize(480, 360);
        video = new QVideoWidget(window.get());
        video->setGeometry(window->rect());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void plays_with_sound_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("mp4") << QStringLiteral("movie.mp4");
        QTest::newRow("mkv with two audio tracks") << QStringLiteral("movie.mkv");
    }
    void plays_with_sound() {
        QFETCH(QString, file);
        const QString path = QStringLiteral(VELTO_MEDIA_DIR "/") + file;
        QVERIFY2(QFile::exists(path), qPrintable(path));

        QMediaPlayer player;
        QAudioOutput audio;
        audio.setVolume(0.5f);
        player.setAudioOutput(&audio);
        player.setVideoOutput(video);
        QSignalSpy errors(&player, &QMediaPlayer::errorOccurred);
        QVideoFrame last_frame;
        int frames = 0;
        QObject frame_context;
        connect(video->videoSink(), &QVideoSink::videoFrameChanged, &frame_context, [&](const QVideoFrame& frame) {
            if (frame.isValid()) {
                last_frame = frame;
                ++frames;
            }
        });
        player.setSource(QUrl::fromLocalFile(path));
        player.play();

        QTRY_VERIFY_WITH_TIMEOUT(player.position() > 1000, 30000);
        QCOMPARE(errors.count(), 0);
        QCOMPARE(player.playbackState(), QMediaPlayer::PlayingState);
        QVERIFY(player.duration() > 5000);
        QVERIFY(player.hasAudio() && player.hasVideo());
        QVERIFY(ffmpeg_backend_loaded());

        // Sound goes somewhere real: the player's stream is a sink input of the null sink, which is
        // also the default output.
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        QVERIFY2(device.id().contains("null"), device.id().constData());
        QTRY_VERIFY_WITH_TIMEOUT(!run(QStringLiteral("pactl"),
                                      {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")})
                                      .trimmed()
                                      .isEmpty(),
                                 10000);

        // Decoded pictures reach the window's video sink: the colourful test pattern, not a blank frame.
        QTRY_VERIFY_WITH_TIMEOUT(frames > 10, 10000);
        const QImage picture = last_frame.toImage();
        QVERIFY(!picture.isNull());
        QCOMPARE(picture.size(), QSize(320, 240));
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); y += 5)
            for (int x = 0; x < picture.width(); x += 5) colours.insert(picture.pixel(x, y));
        QVERIFY2(colours.size() > 20, qPrintable(QString::number(colours.size())));
        picture.save(QStringLiteral(VELTO_ARTIFACTS_DIR "/media_playback_") + QFileInfo(file).suffix() +
                     QStringLiteral(".png"));
        player.stop();
    }
};

int main(int argc, char* argv[]) {
    velto::select_media_backend();
    QApplication app(argc, argv);
    TestMediaPlayback test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_media_playback.moc"
