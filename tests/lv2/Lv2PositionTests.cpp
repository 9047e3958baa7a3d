// The musical position the framework's LV2 wrapper (as the project patches it) gives a plug-in,
// checked cycle by cycle through a fixture plug-in that reports it (position-fixture/): in 4/4,
// 3/4, 6/8 and 7/8, at speeds 1, 0.5 and 0, with cycles of varying length, and with the
// host's time:Position events in every cycle, once only, part-way into cycles, and with
// time:beat; with time:barBeat in both the forms hosts write (beats of the metre, as the LV2 time
// ontology counts them, and whole beats with the rest in quarter notes, as Ardour 7.3 does), which
// the wrapper must tell apart from the position alone, whatever the program is called (copies of
// this program run under other names).

#include "Lv2TestHost.h"
#include "support/DisplayRecord.h"

#include <gtest/gtest.h>

#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace
{
/*  A write to a pipe or socket whose other end is closed raises SIGPIPE, which ends a process that
    does not handle it: audio hosts commonly ignore it, and so does this one. The fixture's message
    thread writes to its X connection: should the server go away during the run (as another
    program's did, when this program had no display of its own and the framework took ":0"), the
    SIGPIPE is reported on the error output with the stack that raised it, and the write fails
    with EPIPE instead.
*/
void reportBrokenPipe (int)
{
    static const char text[] = "SIGPIPE: a write to a closed pipe or socket, from:\n";
    [[maybe_unused]] const auto written = write (STDERR_FILENO, text, sizeof (text) - 1);
    void* frames[64];
    backtrace_symbols_fd (frames, backtrace (frames, 64), STDERR_FILENO);
}

const bool brokenPipesReported = []
{
    void* frame = nullptr;
    backtrace (&frame, 1); // loads what backtrace needs now, not inside the handler
    struct sigaction action = {};
    action.sa_handler = reportBrokenPipe;
    sigemptyset (&action.sa_mask);
    return sigaction (SIGPIPE, &action, nullptr) == 0;
}();

// Each fixture instance's message thread opens an X display: the test display, whose server CTest
// keeps until this program has ended (without DISPLAY the framework would take ":0").
[[maybe_unused]] const auto onTheTestDisplay = []
{
    testsupport::useDisplayOfTheFixture (TERVIX_TEST_DISPLAY_FILE);
    return true;
}();

struct Metre
{
    int beatsPerBar, beatUnit;
};

enum class Events
{
    everyCycle,  // at each cycle's start
    onceOnly,    // in the first cycle, then never again
    partWayInto, // a third of the way into every fourth cycle
    withBeat,    // time:beat as well, at the start of every third cycle
};

/** How the host writes time:barBeat, the beats into the bar. */
enum class BarBeatForm
{
    beatsOfTheMetre,    // all of it in beats of the metre, as the LV2 time ontology counts them
    restInQuarterNotes, // whole beats, then the rest of the beat in quarter notes (Ardour 7.3)
};

const char* describe (BarBeatForm form)
{
    return form == BarBeatForm::beatsOfTheMetre ? "barBeat in beats of the metre" : "barBeat's rest in quarter notes";
}

const char* describe (Events events)
{
    switch (events)
    {
        case Events::everyCycle:
            return "an event at every cycle's start";
        case Events::onceOnly:
            return "one event, then none";
        case Events::partWayInto:
            return "an event part-way into every fourth cycle";
        case Events::withBeat:
            return "time:beat in every third cycle";
    }

    return "";
}

/** The host's transport: where it stands `samples` after the run began. */
struct Transport
{
    double sampleRate = 48000.0;
    double bpm = 100.0;
    Metre metre { 4, 4 };
    double speed = 1.0;
    double startPpq = 9.3; // inside a bar and a step in every metre
    // The frame where bar 0 would stand at the present tempo: 0 for a host that has kept one
    // tempo from its start, elsewhere for one that changed it before.
    double frameOfBarZero = 0.0;

    double barLength() const { return 4.0 * metre.beatsPerBar / metre.beatUnit; }
    double ppqAt (double samples) const { return startPpq + speed * samples * bpm / (60.0 * sampleRate); }
    double frameAt (double samples) const { return frameOfBarZero + startPpq * 60.0 / bpm * sampleRate + speed * samples; }

    /** The time:Position event for the moment `samples` into the run. */
    Lv2TestHost::Instance::Position eventAt (double samples, bool withBeat, BarBeatForm form) const
    {
        const auto ppq = ppqAt (samples);
        const auto bar = std::floor (ppq / barLength());
        const auto beatsIntoBar = (ppq - bar * barLength()) * metre.beatUnit / 4.0;
        const auto wholeBeats = std::floor (beatsIntoBar);

        Lv2TestHost::Instance::Position position;
        position.frame = std::llround (frameAt (samples));
        position.speed = (float) speed;
        position.bar = (std::int64_t) bar;
        position.barBeat = (float) (form == BarBeatForm::restInQuarterNotes ? wholeBeats + (beatsIntoBar - wholeBeats) * 4.0 / metre.beatUnit
                                                                            : beatsIntoBar);
        position.beatUnit = metre.beatUnit;
        position.beatsPerBar = (float) metre.beatsPerBar;
        position.beatsPerMinute = (float) bpm;
        position.beat = withBeat ? ppq * metre.beatUnit / 4.0 : -1.0;
        return position;
    }
};

/** What the fixture reported for one cycle (see PositionFixture.cpp). */
struct Reported
{
    explicit Reported (const std::vector<float>& out)
    {
        const auto fields = (int) out[0];
        const auto joined = [&] (int index)
        { return (double) out[(size_t) index] + (double) out[(size_t) index + 1]; };
        hasPosition = (fields & 1) != 0;
        hasPpq = (fields & 2) != 0;
        hasBarStart = (fields & 4) != 0;
        hasBarCount = (fields & 8) != 0;
        hasTime = (fields & 16) != 0;
        ppq = joined (1);
        barStart = joined (3);
        barCount = joined (5);
        time = joined (7);
        bpm = out[9];
        numerator = (int) out[10];
        denominator = (int) out[11];
        isPlaying = (fields & 128) != 0;
    }

    bool hasPosition, hasPpq, hasBarStart, hasBarCount, hasTime, isPlaying;
    double ppq, barStart, barCount, time, bpm;
    int numerator, denominator;
};

constexpr int maximumBlock = 1024;

/** Runs an instance of the fixture through a transport for some seconds in cycles of varying
    length and returns the first cycle where what it reports differs from the transport, as text;
    empty when none.
*/
std::string firstWrongCycle (Lv2TestHost::Instance& instance, const Transport& transport, Events events, BarBeatForm form, double seconds = 2.0)
{
    const int blockSizes[] = { 512, 37, 256, 129, 64, 1000, 12, 301, 1024, 77 };

    if (! instance.isValid())
        return "the fixture does not instantiate";

    const std::vector<float> silence ((size_t) maximumBlock, 0.0f);
    std::vector<float> left ((size_t) maximumBlock), right ((size_t) maximumBlock);
    std::int64_t start = 0;

    for (int cycle = 0; start < (std::int64_t) (seconds * transport.sampleRate); ++cycle)
    {
        const auto size = blockSizes[cycle % (int) std::size (blockSizes)];
        std::int64_t offset = -1; // where this cycle's event stands, or none

        switch (events)
        {
            case Events::everyCycle:
                offset = 0;
                break;
            case Events::onceOnly:
                offset = cycle == 0 ? 0 : -1;
                break;
            case Events::partWayInto:
                offset = cycle % 4 == 0 ? size / 3 : -1;
                break;
            case Events::withBeat:
                offset = cycle % 3 == 0 ? 0 : -1;
                break;
        }

        if (offset >= 0)
        {
            auto position = transport.eventAt ((double) (start + offset), events == Events::withBeat, form);
            position.eventFrame = offset;
            instance.process (silence.data(), silence.data(), left.data(), right.data(), size, position);
        }
        else
        {
            instance.process (silence.data(), silence.data(), left.data(), right.data(), size);
        }

        const Reported reported (left);
        const auto ppq = transport.ppqAt ((double) start);
        const auto bars = std::floor (ppq / transport.barLength());
        const auto nearABarLine = std::abs (ppq - std::round (ppq / transport.barLength()) * transport.barLength()) < 1e-4;

        std::ostringstream wrong;
        wrong.precision (10);

        if (! reported.hasPosition || ! reported.hasPpq)
            wrong << "no position";
        else if (std::abs (reported.ppq - ppq) > 1e-5)
            wrong << "position " << reported.ppq << " quarter notes, the host's " << ppq;
        else if (! reported.hasBarStart || ! reported.hasBarCount)
            wrong << "no bar start or bar count";
        else if (! nearABarLine && std::abs (reported.barStart - bars * transport.barLength()) > 1e-5)
            wrong << "bar start " << reported.barStart << ", the host's " << bars * transport.barLength();
        else if (! nearABarLine && std::abs (reported.barCount - bars) > 0.0)
            wrong << "bar count " << reported.barCount << ", the host's " << bars;
        else if (! reported.hasTime || std::abs (reported.time - transport.frameAt ((double) start)) > 1.0)
            wrong << "time " << reported.time << " samples, the host's " << transport.frameAt ((double) start);
        else if (reported.isPlaying != (transport.speed != 0.0))
            wrong << (reported.isPlaying ? "playing" : "stopped");
        else if (std::abs (reported.bpm - transport.bpm) > 1e-3 || reported.numerator != transport.metre.beatsPerBar
                 || reported.denominator != transport.metre.beatUnit)
            wrong << "tempo " << reported.bpm << ", metre " << reported.numerator << "/" << reported.denominator;

        if (! wrong.str().empty())
            return "cycle " + std::to_string (cycle) + " (sample " + std::to_string (start) + ", " + std::to_string (size)
                + " long): " + wrong.str();

        start += size;
    }

    return {};
}

std::string firstWrongCycle (Lv2TestHost& host, const Transport& transport, Events events, BarBeatForm form)
{
    Lv2TestHost::Instance instance (host, transport.sampleRate, maximumBlock);
    return firstWrongCycle (instance, transport, events, form);
}
} // namespace

TEST (Lv2Position, FollowsTheHostInEveryMetreAtEverySpeedBetweenAndInsideCycles)
{
    ASSERT_TRUE (brokenPipesReported);
    Lv2TestHost host (TERVIX_LV2_POSITION_FIXTURE, TERVIX_LV2_POSITION_FIXTURE_URI);
    ASSERT_NE (host.getPlugin(), nullptr);

    const Metre metres[] = { { 4, 4 }, { 3, 4 }, { 6, 8 }, { 7, 8 } };
    const double speeds[] = { 1.0, 0.5, 0.0 };
    const Events patterns[] = { Events::everyCycle, Events::onceOnly, Events::partWayInto, Events::withBeat };

    for (const auto& metre : metres)
    {
        for (const auto speed : speeds)
        {
            for (const auto events : patterns)
            {
                for (const auto sampleRate : { 48000.0, 96000.0 })
                {
                    for (const auto form : { BarBeatForm::beatsOfTheMetre, BarBeatForm::restInQuarterNotes })
                    {
                        Transport transport;
                        transport.metre = metre;
                        transport.speed = speed;
                        transport.sampleRate = sampleRate;
                        SCOPED_TRACE (std::to_string (metre.beatsPerBar) + "/" + std::to_string (metre.beatUnit) + ", speed "
                                      + std::to_string (speed) + ", " + describe (events) + ", " + std::to_string ((int) sampleRate)
                                      + " Hz, " + describe (form));
                        EXPECT_EQ (firstWrongCycle (host, transport, events, form), "");
                    }
                }
            }
        }
    }
}

/*  Hosts whose bar 0 is not at frame 0 at the present tempo (the tempo changed before), where the
    first event's barBeat alone cannot tell its form: something else in the position must, and the
    form once told must hold where nothing tells. Each row is a run of the host's transport, each
    step a quarter of a second from a new place with its own events; the same instance goes
    through the steps. In each metre 9.05 and 13.05 quarter notes are a fifth of a beat or less
    into a beat, where either form could have written the figure and the two readings stand
    apart; 6.0 is on a beat, where they agree.
*/
TEST (Lv2Position, ReadsBarBeatInTheFormTheHostWritesFromThePositionItself)
{
    ASSERT_TRUE (brokenPipesReported);
    Lv2TestHost host (TERVIX_LV2_POSITION_FIXTURE, TERVIX_LV2_POSITION_FIXTURE_URI);
    ASSERT_NE (host.getPlugin(), nullptr);

    struct Step
    {
        double ppq, bpm, frameOfBarZero;
        Events events;
    };

    struct Row
    {
        const char* history;
        std::vector<Step> steps;
    };

    const Row rows[] = {
        { "time:beat in the events", { { 9.05, 100.0, 5000.0, Events::withBeat } } },
        { "a jump at the same tempo after an event on a beat",
          { { 6.0, 100.0, 5000.0, Events::onceOnly }, { 9.05, 100.0, 5000.0, Events::onceOnly } } },
        { "a jump and a new tempo after time:beat told the form",
          { { 9.05, 100.0, 5000.0, Events::withBeat }, { 13.05, 140.0, -77777.0, Events::onceOnly } } },
        { "a jump and a new tempo after the tempo from frame 0 told the form",
          { { 9.05, 100.0, 0.0, Events::onceOnly }, { 13.05, 140.0, -77777.0, Events::everyCycle } } },
        { "a jump and a new tempo after a jump at the same tempo told the form",
          { { 6.0, 100.0, 5000.0, Events::onceOnly },
            { 9.05, 100.0, 5000.0, Events::partWayInto },
            { 13.05, 140.0, -77777.0, Events::onceOnly } } },
    };

    const Metre metres[] = { { 6, 8 }, { 7, 8 }, { 5, 16 } };

    for (const auto& row : rows)
    {
        for (const auto& metre : metres)
        {
            for (const auto form : { BarBeatForm::beatsOfTheMetre, BarBeatForm::restInQuarterNotes })
            {
                SCOPED_TRACE (std::string (row.history) + ", " + std::to_string (metre.beatsPerBar) + "/"
                              + std::to_string (metre.beatUnit) + ", " + describe (form));
                Lv2TestHost::Instance instance (host, 48000.0, maximumBlock);

                for (std::size_t step = 0; step < row.steps.size(); ++step)
                {
                    Transport transport;
                    transport.metre = metre;
                    transport.startPpq = row.steps[step].ppq;
                    transport.bpm = row.steps[step].bpm;
                    transport.frameOfBarZero = row.steps[step].frameOfBarZero;
                    EXPECT_EQ (firstWrongCycle (instance, transport, row.steps[step].events, form, 0.25), "") << "step " << step;
                }
            }
        }
    }
}
