// A JACK client of the project's own for the standalone program's real-device test. It sends a
// sine to the program's inputs, takes what comes back from its outputs and checks the level
// against the gain the test expects:
//
//   jack_probe <program client> <expected sample rate> <expected gain> [tolerance]
//
// The server is the one JACK_DEFAULT_SERVER names. Exit code 0 when every check passed.

#include <jack/jack.h>
#include <jack/ringbuffer.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Number of ports in each direction and of capture ring buffers.
constexpr int kChannels = 2;
constexpr double kFrequency = 10000.0; // high above the lowest low-pass cutoff
constexpr float kAmplitude = 0.25f;
constexpr double kPi = 3.14159265358979323846;

// Ports and ring buffers are created in main before jack_activate, and Process only reads these
// handles afterwards.
jack_port_t* outs[kChannels];
jack_port_t* ins[kChannels];
jack_ringbuffer_t* captured[kChannels];
// phase is advanced only by Process; phaseStep is set in main before activation.
double phase = 0.0;
double phaseStep = 0.0;
// Main sets this after the signal path settles, and Process copies inputs only while it is true.
std::atomic<bool> recording{false};
std::atomic<int> xruns{0};

// JACK calls this on each xrun; main prints the total at the end.
int CountXrun(void*)
{
    ++xruns;
    return 0;
}

// Runs on JACK's process thread each cycle: writes one sine to both outputs and, while recording,
// appends each input buffer to its ring buffer, which drops whatever does not fit instead of
// blocking.
int Process(jack_nframes_t frames, void*)
{
    float* out[kChannels];
    for (int c = 0; c < kChannels; ++c)
        out[c] = static_cast<float*>(jack_port_get_buffer(outs[c], frames));
    for (jack_nframes_t i = 0; i < frames; ++i)
    {
        const float s = kAmplitude * static_cast<float>(std::sin(phase));
        phase += phaseStep;
        // Wrapping keeps phase small, so the sine keeps its precision over long runs; at 48000 Hz
        // each step is 2π·10000/48000 ≈ 1.309 radians.
        if (phase > 2.0 * kPi)
            phase -= 2.0 * kPi;
        for (int c = 0; c < kChannels; ++c)
            out[c][i] = s;
    }
    if (recording.load())
        for (int c = 0; c < kChannels; ++c)
        {
            const auto* in = static_cast<const char*>(jack_port_get_buffer(ins[c], frames));
            jack_ringbuffer_write(captured[c], in, frames * sizeof(float));
        }
    return 0;
}

// Polls every 50 ms, since the program under test may register its ports after the probe starts;
// returns false once the given number of seconds has passed.
bool WaitForPort(jack_client_t* client, const std::string& name, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (jack_port_by_name(client, name.c_str()) != nullptr)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: %s <program client> <sample rate> <gain> [tolerance]\n", argv[0]);
        return 2;
    }
    const std::string program = argv[1];
    // atof gives 0 for unparsable text, which then fails the rate check.
    const double expectedRate = std::atof(argv[2]);
    const double expectedGain = std::atof(argv[3]);
    const double tolerance = argc > 4 ? std::atof(argv[4]) : 0.03;

    jack_status_t status{};
    // JackNoStartServer makes the open fail instead of starting a server of its own.
    jack_client_t* client = jack_client_open("quorvane-probe", JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf(stderr, "jack_probe: no JACK server (status 0x%x)\n", static_cast<unsigned>(status));
        return 1;
    }
    const double rate = jack_get_sample_rate(client);
    phaseStep = 2.0 * kPi * kFrequency / rate;
    // At 48000 Hz this is 24000 samples per channel.
    const size_t samples = static_cast<size_t>(rate / 2); // half a second per channel
    for (int c = 0; c < kChannels; ++c)
    {
        const std::string n = std::to_string(c + 1);
        outs[c] =
            jack_port_register(client, ("out_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        ins[c] = jack_port_register(client, ("in_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        // 8192 samples of room beyond half a second, because recording keeps running for cycles
        // after the wait below has enough.
        captured[c] = jack_ringbuffer_create((samples + 8192) * sizeof(float));
    }
    jack_set_process_callback(client, Process, nullptr);
    jack_set_xrun_callback(client, CountXrun, nullptr);
    if (jack_activate(client) != 0)
    {
        std::fprintf(stderr, "jack_probe: cannot activate\n");
        return 1;
    }

    int failures = 0;
    auto check = [&failures](bool ok, const std::string& what)
    {
        std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
        if (!ok)
            ++failures;
    };

    check(rate == expectedRate, "server rate " + std::to_string(rate));
    for (int c = 0; c < kChannels; ++c)
    {
        const std::string n = std::to_string(c + 1);
        const std::string programIn = program + ":in_" + n;
        const std::string programOut = program + ":out_" + n;
        if (!WaitForPort(client, programIn, 10.0) || !WaitForPort(client, programOut, 10.0))
        {
            check(false, "the program's ports " + programIn + " and " + programOut + " exist");
            jack_client_close(client);
            return 1;
        }
        check(jack_connect(client, jack_port_name(outs[c]), programIn.c_str()) == 0,
              "connect to " + programIn);
        check(jack_connect(client, programOut.c_str(), jack_port_name(ins[c])) == 0,
              "connect from " + programOut);
    }

    // Past the round trip and the parameter ramps, then half a second of what comes back.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    recording = true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Process writes the channels in order, so once the last channel holds half a second the ones
    // before it do too.
    while (jack_ringbuffer_read_space(captured[kChannels - 1]) < samples * sizeof(float) &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    recording = false;

    // A sine of amplitude A has an RMS of A/√2: 0.25/1.414 ≈ 0.177.
    const double sentRms = kAmplitude / std::sqrt(2.0);
    for (int c = 0; c < kChannels; ++c)
    {
        std::vector<float> block(samples, 0.0f);
        const size_t got = jack_ringbuffer_read(captured[c], reinterpret_cast<char*>(block.data()),
                                                samples * sizeof(float)) /
                           sizeof(float);
        // The median of the gains of 10 ms pieces: a late cycle on a busy machine (an xrun) spoils a
        // piece or two, not the measure.
        const size_t piece = static_cast<size_t>(rate / 100);
        std::vector<double> gains;
        for (size_t start = 0; start + piece <= got; start += piece)
        {
            double sum = 0.0;
            for (size_t i = start; i < start + piece; ++i)
                sum += static_cast<double>(block[i]) * block[i];
            gains.push_back(std::sqrt(sum / static_cast<double>(piece)) / sentRms);
        }
        std::sort(gains.begin(), gains.end());
        // No full piece means a gain of 0, which fails the check below.
        const double gain = gains.empty() ? 0.0 : gains[gains.size() / 2];
        char text[160];
        std::snprintf(text, sizeof text, "channel %d: %zu samples, gain %.4f, expected %.4f +- %.1f%%", c + 1,
                      got, gain, expectedGain, tolerance * 100.0);
        // Requires the full half second and a relative error within tolerance: expecting 1.0 with
        // 0.03 accepts 0.97 to 1.03.
        check(got == samples && std::fabs(gain - expectedGain) <= tolerance * expectedGain, text);
    }

    std::printf("xruns while measuring: %d\n", xruns.load());
    jack_client_close(client);
    // The ring buffers are freed only after the client is closed, so Process can no longer write
    // into them.
    for (auto* r : captured)
        jack_ringbuffer_free(r);
    std::printf("jack_probe: %s\n", failures == 0 ? "passed" : "FAILED");
    return failures == 0 ? 0 : 1;
}
