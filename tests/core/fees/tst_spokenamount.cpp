/*
 * Tests how a money amount becomes a sequence of voice clip names, the rounded text of an amount,
 * the built-in WAV clips, resampling to another output format, and the Announcer that plays clip
 * sequences on a worker thread. Announcer gets a RecordingPlayer through its factory. The player
 * appends each clip name, and a "|" per drain, to a Log it shares with the test. holdFirst makes
 * the first clip spin until a stop is requested, which lets tests interrupt a running announcement
 * at a known point. Female clip names are plain and male ones carry an M prefix.
 */
#include "TestHome.h"

#include "core/audio/AudioClipPlayer.h"
#include "core/audio/ClipPlayer.h"
#include "core/audio/WavClip.h"
#include "core/fees/Announcer.h"
#include "core/fees/SpokenAmount.h"
#include "core/shell/Settings.h"

#include <QTest>

#include <mutex>
#include <semaphore>

namespace {

// Splits on spaces and drops empty parts, to build expected clip lists from one literal.
QStringList words(const char *text)
{
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

// Records the clip names instead of playing them, and "|" where an announcement is drained. When `holdFirst` is set,
// the first clip blocks until the announcer asks it to stop, so a test can replace a running announcement.
class RecordingPlayer : public ClipPlayer
{
public:
    // Shared by the test thread and the player on the worker thread; played and thread are written
    // under mutex.
    struct Log
    {
        std::mutex mutex;
        QStringList played;
        // Released each time a held first clip starts, so the test knows when to interrupt it.
        std::binary_semaphore firstStarted{0};
        bool holdFirst = false;
        QThread *thread = nullptr;

        // Copies under the lock, so the test can read while the worker may still append.
        QStringList take()
        {
            std::lock_guard lock(mutex);
            return played;
        }
    };

    explicit RecordingPlayer(std::shared_ptr<Log> log)
        : m_log(std::move(log))
    {}

    void play(const QString &name, const std::function<bool()> &stopRequested) override
    {
        // first is true whenever played is empty when play runs, so after the test empties the log
        // the next clip is held again.
        bool first;
        {
            std::lock_guard lock(m_log->mutex);
            first = m_log->played.isEmpty();
            m_log->played << name;
            m_log->thread = QThread::currentThread();
        }
        if (first && m_log->holdFirst) {
            m_log->firstStarted.release();
            // Polls every millisecond and returns only once Announcer signals a stop.
            while (!stopRequested())
                QThread::msleep(1);
        }
    }

    // Ignores the stop predicate and records "|", so tests can see where each announcement ended.
    void drain(const std::function<bool()> &) override
    {
        std::lock_guard lock(m_log->mutex);
        m_log->played << QStringLiteral("|");
    }

private:
    std::shared_ptr<Log> m_log;
};

// Every clip base name; the clips test also loads the M-prefixed male variant of each.
const QStringList clipNames = words("ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE LING SHI BAI QIAN WAN YUAN JIAO FEN "
                                    "ZHEN FU QFK SN ZN ZL XX");

} // namespace

class TestSpokenAmount : public QObject
{
    Q_OBJECT

private slots:
    void amountSounds_data()
    {
        QTest::addColumn<float>("amount");
        QTest::addColumn<QString>("sounds");
        const auto row = [](const char *name, float amount, const char *sounds) {
            QTest::newRow(name) << amount << QString::fromUtf8(sounds);
        };
        // The zero hundreds of 1028 are read as LING, and ZHEN after YUAN marks an amount with no
        // fraction.
        row("1028", 1028, "ONE QIAN LING TWO SHI EIGHT YUAN ZHEN");
        row("12.5", 12.5f, "ONE SHI TWO YUAN FIVE JIAO");
        row("20", 20, "TWO SHI YUAN ZHEN");
        row("0.5", 0.5f, "YUAN FIVE JIAO");
        row("0", 0, "YUAN ZHEN");
        row("1000.5", 1000.5f, "ONE QIAN YUAN FIVE JIAO");
        // Zero jiao before a nonzero fen is read as LING JIAO.
        row("100.05", 100.05f, "ONE BAI YUAN LING JIAO FIVE FEN");
        // The digits 1,0,5,0,0,0 read ONE SHI WAN, a single LING for the zero thousands place,
        // then FIVE QIAN; trailing zeros are silent.
        row("105000", 105000, "ONE SHI WAN LING FIVE QIAN YUAN ZHEN");
        row("1500000", 1500000, "ONE BAI FIVE SHI WAN YUAN ZHEN");
        row("-36", -36, "FU THREE SHI SIX YUAN ZHEN");
        // Stored in single precision as 1028.29992…; rounding to cents gives it back.
        row("1028.3", 1028.3f, "ONE QIAN LING TWO SHI EIGHT YUAN THREE JIAO");
        row("cents only", 0.05f, "YUAN LING JIAO FIVE FEN");
        // 0.125 is exact in float; ×100 gives 12.5, which rounds up to 13 fen, hence ONE JIAO
        // THREE FEN.
        row("half cent rounds up", 0.125f, "YUAN ONE JIAO THREE FEN");
        row("rounded to whole", 12.999f, "ONE SHI THREE YUAN ZHEN");
        row("ten", 10, "ONE SHI YUAN ZHEN");
        row("zeros inside", 1001, "ONE QIAN LING ONE YUAN ZHEN");
        row("ten thousands", 20030, "TWO WAN LING THREE SHI YUAN ZHEN");
        row("seven digits", 1234567, "ONE BAI TWO SHI THREE WAN FOUR QIAN FIVE BAI SIX SHI SEVEN YUAN ZHEN");
        row("seven digits with zeros", 1000500, "ONE BAI WAN LING FIVE BAI YUAN ZHEN");
        // Beyond seven integer digits the leading digits are read without a place word.
        row("eight digits", 12345678, "ONE TWO BAI THREE SHI FOUR WAN FIVE QIAN SIX BAI SEVEN SHI EIGHT YUAN ZHEN");
        // The leading digit is read without a place word and the eight zeros are silent, leaving
        // ONE YUAN ZHEN.
        row("nine digits", 100000000, "ONE YUAN ZHEN");
    }

    void amountSounds()
    {
        QFETCH(float, amount);
        QFETCH(QString, sounds);
        // bit is 2, keeping cents, as in the roundedText rows where 2 gives two decimals.
        QCOMPARE(SpokenAmount::amountSounds(2, SpokenAmount::Voice::Female, amount).join(u' '), sounds);
    }

    void roundedText_data()
    {
        QTest::addColumn<int>("bit");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1028.3") << 2 << 1028.3f << QStringLiteral("1028.3");
        // Trailing zeros are dropped, so 1028 with bit 2 prints without a decimal point.
        QTest::newRow("whole") << 2 << 1028.0f << QStringLiteral("1028");
        QTest::newRow("half up") << 2 << 0.125f << QStringLiteral("0.13");
        // 2.675 is 2.67499995… as a float, but ×100 in single precision is exactly 267.5.
        QTest::newRow("single-precision product") << 2 << 2.675f << QStringLiteral("2.68");
        // bit 1 keeps one decimal, 12.46 → 12.5; bit 0 rounds 12.5 half up to 13.
        QTest::newRow("one decimal") << 1 << 12.46f << QStringLiteral("12.5");
        QTest::newRow("no decimals") << 0 << 12.5f << QStringLiteral("13");
    }

    void roundedText()
    {
        QFETCH(int, bit);
        QFETCH(float, value);
        QFETCH(QString, text);
        QCOMPARE(SpokenAmount::roundedText(bit, value), text);
    }

    void maleVoice()
    {
        QCOMPARE(SpokenAmount::voiceFromSetting(QStringLiteral("女")), SpokenAmount::Voice::Female);
        QCOMPARE(SpokenAmount::voiceFromSetting(QStringLiteral("男")), SpokenAmount::Voice::Male);
        // An empty setting falls back to the male voice.
        QCOMPARE(SpokenAmount::voiceFromSetting(QString()), SpokenAmount::Voice::Male);
        // The sign clip comes first, and every male clip name carries the M prefix.
        QCOMPARE(SpokenAmount::amountSounds(2, SpokenAmount::Voice::Male, -1028.3f),
                 words("MFU MONE MQIAN MLING MTWO MSHI MEIGHT MYUAN MTHREE MJIAO"));
        // The announcement puts QFK before the due amount and SN before the received amount, then
        // XX when no change is given.
        QCOMPARE(SpokenAmount::announcement(20, 20, SpokenAmount::Voice::Male),
                 words("MQFK MTWO MSHI MYUAN MZHEN MSN MTWO MSHI MYUAN MZHEN MXX"));
    }

    void announcement_data()
    {
        QTest::addColumn<float>("due");
        QTest::addColumn<float>("received");
        QTest::addColumn<QString>("sounds");
        const char *amount1028 = "ONE QIAN LING TWO SHI EIGHT YUAN ZHEN";
        QTest::newRow("exact") << 1028.0f << 1028.0f
                               << QStringLiteral("QFK %1 SN %1 XX").arg(QString::fromUtf8(amount1028));
        // 1100 − 1028 = 72 of change, read after ZN and closed by ZL; without change there is no
        // ZN or ZL, and XX ends the announcement, also when received is below due.
        QTest::newRow("change") << 1028.0f << 1100.0f
                                << QStringLiteral("QFK %1 SN ONE QIAN ONE BAI YUAN ZHEN ZN SEVEN SHI TWO YUAN ZHEN ZL")
                                       .arg(QString::fromUtf8(amount1028));
        QTest::newRow("received below due")
            << 1028.0f << 1000.0f
            << QStringLiteral("QFK %1 SN ONE QIAN YUAN ZHEN XX").arg(QString::fromUtf8(amount1028));
        // 20 − 12.5 = 7.5 of change, read as SEVEN YUAN FIVE JIAO.
        QTest::newRow("change in jiao") << 12.5f << 20.0f
                                        << QStringLiteral("QFK ONE SHI TWO YUAN FIVE JIAO SN TWO SHI YUAN ZHEN "
                                                          "ZN SEVEN YUAN FIVE JIAO ZL");
    }

    void announcement()
    {
        QFETCH(float, due);
        QFETCH(float, received);
        QFETCH(QString, sounds);
        QCOMPARE(SpokenAmount::announcement(due, received, SpokenAmount::Voice::Female).join(u' '), sounds);
    }

    void adminCommand()
    {
        TestHome home;
        QByteArray out, err;
        // speak prints the clip names of the amount on one line, in the voice given by --voice.
        QCOMPARE(home.admin({QStringLiteral("speak"), QStringLiteral("1028.3"), QStringLiteral("--voice"),
                             QStringLiteral("男")},
                            &out, &err),
                 0);
        QCOMPARE(out, QByteArray("MONE MQIAN MLING MTWO MSHI MEIGHT MYUAN MTHREE MJIAO\n"));
        QCOMPARE(home.admin({QStringLiteral("speak"), QStringLiteral("-36")}, &out, &err), 0);
        QCOMPARE(out, QByteArray("FU THREE SHI SIX YUAN ZHEN\n"));
        // A unit suffix makes the amount unparsable, so the command fails with a message on
        // stderr.
        QVERIFY(home.admin({QStringLiteral("speak"), QStringLiteral("12元")}, &out, &err) != 0);
        QVERIFY(!err.isEmpty());

        // Without --voice the configured voice speaks.
        Settings settings(home.home());
        // Writing 男 under by and values makes the male voice the default that speak uses.
        settings.ini().writeString(QStringLiteral("by"), QStringLiteral("values"), QStringLiteral("男"));
        QVERIFY(settings.save());
        QCOMPARE(home.admin({QStringLiteral("speak"), QStringLiteral("20")}, &out, &err), 0);
        QCOMPARE(out, QByteArray("MTWO MSHI MYUAN MZHEN\n"));
    }

    // Every clip of both voices is built in, in the shipped format, short and audible.
    void clips()
    {
        for (const QString &plain : clipNames) {
            for (const QString &name : QStringList{plain, u'M' + plain}) {
                const std::optional<WavClip> clip = WavClip::load(QStringLiteral(":/voice/%1.wav").arg(name));
                QVERIFY2(clip, qPrintable(name));
                QCOMPARE(clip->channels, 1);
                QCOMPARE(clip->bitsPerSample, 8);
                QCOMPARE(clip->sampleRate, 22050);
                const double seconds = double(clip->frameCount()) / clip->sampleRate;
                QVERIFY2(seconds > 0.1 && seconds < 2.5, qPrintable(name));
                QVERIFY2(clip->peak() > 0.3f, qPrintable(name));
                // Trimmed: no long silence before the voice starts.
                qsizetype firstLoud = 0;
                while (firstLoud < clip->frameCount() && std::abs(clip->sampleAt(firstLoud)) < 0.05f)
                    ++firstLoud;
                // sampleRate / 10 is 2205 frames at 22050 Hz, so under 0.1 s may pass below 0.05
                // of full scale before the voice starts.
                QVERIFY2(firstLoud < clip->sampleRate / 10, qPrintable(name));
            }
        }
    }

    void convertsToAnotherOutputFormat()
    {
        const std::optional<WavClip> clip = WavClip::load(QStringLiteral(":/voice/ONE.wav"));
        QVERIFY(clip);
        QAudioFormat format;
        format.setSampleRate(44100);
        format.setChannelCount(2);
        format.setSampleFormat(QAudioFormat::Int16);
        const QByteArray converted = AudioClipPlayer::convert(*clip, format);
        // Stereo Int16 takes 4 bytes a frame; going from 22050 Hz to 44100 Hz doubles the frame
        // count, with 2 frames of slack for resampling.
        const qsizetype frames = converted.size() / 4;
        QVERIFY(std::abs(frames - 2 * clip->frameCount()) <= 2);
        // Reads the converted bytes back as a clip to compare peaks, so conversion must keep
        // loudness within 0.02.
        WavClip back{2, 44100, 16, converted};
        QVERIFY(std::abs(back.peak() - clip->peak()) < 0.02f);
    }

    void announcerPlaysInOrderOnItsOwnThread()
    {
        auto log = std::make_shared<RecordingPlayer::Log>();
        // Announcer calls the factory to make its player, and every player it makes shares log
        // with the test.
        Announcer announcer([log] { return std::make_unique<RecordingPlayer>(log); });
        announcer.announcePayment(1028, 1100, SpokenAmount::Voice::Female);
        QVERIFY(announcer.waitUntilIdle(5000));
        // A whole announcement plays in order, followed by exactly one drain.
        QCOMPARE(log->take(), SpokenAmount::announcement(1028, 1100, SpokenAmount::Voice::Female)
                                  << QStringLiteral("|"));
        // Playing happened off the test thread.
        QVERIFY(log->thread && log->thread != QThread::currentThread());
    }

    void newAnnouncementReplacesTheRunningOne()
    {
        auto log = std::make_shared<RecordingPlayer::Log>();
        log->holdFirst = true;
        Announcer announcer([log] { return std::make_unique<RecordingPlayer>(log); });
        announcer.announce(words("QFK ONE SHI YUAN ZHEN SN"));
        // Waits until the first clip is held, so the second announce is sure to arrive
        // mid-playback.
        QVERIFY(log->firstStarted.try_acquire_for(std::chrono::seconds(5)));
        announcer.announce(words("QFK TWO YUAN ZHEN"));
        QVERIFY(announcer.waitUntilIdle(5000));
        // Only QFK of the first sequence played before it was stopped and drained; the rest of
        // that sequence was dropped.
        QCOMPARE(log->take(), words("QFK | QFK TWO YUAN ZHEN |"));
    }

    void stopAndDestroyWhilePlaying()
    {
        auto log = std::make_shared<RecordingPlayer::Log>();
        log->holdFirst = true;
        {
            Announcer announcer([log] { return std::make_unique<RecordingPlayer>(log); });
            announcer.announce(words("QFK ONE YUAN"));
            QVERIFY(log->firstStarted.try_acquire_for(std::chrono::seconds(5)));
            announcer.stop();
            QVERIFY(announcer.waitUntilIdle(5000));
            QCOMPARE(log->take(), words("QFK |"));
            // Emptying played makes the next clip count as first, so it is held again.
            log->played.clear();
            announcer.announce(words("XX SN"));
            QVERIFY(log->firstStarted.try_acquire_for(std::chrono::seconds(5)));
        } // the destructor stops the held clip and joins the worker
        // Destroying the announcer while a clip is held drains once and plays nothing further.
        QCOMPARE(log->take(), words("XX |"));
    }

    // With the real output: plays (or, without a sound card, silently skips) and never reports an error.
    void realOutputFinishes()
    {
        // The default constructor uses the real audio output rather than a factory.
        Announcer announcer;
        announcer.announce(words("QFK ONE YUAN ZHEN"));
        // Waits 300 ms so that the second announce is likely to replace one that is already
        // playing.
        QTest::qWait(300);
        announcer.announce(words("ONE YUAN"));
        QVERIFY(announcer.waitUntilIdle(20000));
    }
};

QTEST_GUILESS_MAIN(TestSpokenAmount)
#include "tst_spokenamount.moc"
