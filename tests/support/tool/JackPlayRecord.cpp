/*
 * Plays a buffer through one JACK client and records through a second one until the recording
 * buffer is full. Each played channel is recorded back through its own loopback port, and extra
 * source ports are recorded after those. Session is shared by both process callbacks and the
 * waiting thread. The go flag is released only once every connection exists, and recordDone tells
 * run that the buffer is complete.
 */
#include "JackPlayRecord.h"

#include <atomic>
#include <thread>
#include <vector>

#include <jack/jack.h>

namespace
{
struct Session
{
    const juce::AudioBuffer<float>* play = nullptr;
    juce::AudioBuffer<float>* record = nullptr;
    std::vector<jack_port_t*> playPorts;
    std::vector<jack_port_t*> recordPorts;

    // go is released by run and acquired by both process threads. recordDone is released by the
    // recorder and acquired by run, so run sees the written samples.
    std::atomic<bool> go { false };
    std::atomic<bool> recordDone { false };
    std::atomic<bool> serverGone { false };
    std::atomic<int> xruns { 0 };

    // Each touched only by its own client's process thread.
    bool playing = false;
    int playPosition = 0;
    bool recording = false;
    // Atomic because run reads it for the timeout message.
    std::atomic<int> recordPosition { 0 };
};

int playProcess(jack_nframes_t frames, void* arg)
{
    auto& s = *static_cast<Session*>(arg);
    // Once set, playing stays set. Before go, every port outputs silence.
    if (! s.playing && s.go.load(std::memory_order_acquire))
        s.playing = true;

    const int length = s.play->getNumSamples();
    const int n = static_cast<int>(frames);
    for (size_t c = 0; c < s.playPorts.size(); ++c)
    {
        auto* out = static_cast<float*>(jack_port_get_buffer(s.playPorts[c], frames));
        const float* source = s.play->getReadPointer(static_cast<int>(c));
        for (int i = 0; i < n; ++i)
        {
            const int pos = s.playPosition + i;
            // Positions past the end of the file give zeros, which fill the tail.
            out[i] = s.playing && pos < length ? source[pos] : 0.0f;
        }
    }
    if (s.playing)
        s.playPosition = std::min(length, s.playPosition + n);
    return 0;
}

int recordProcess(jack_nframes_t frames, void* arg)
{
    auto& s = *static_cast<Session*>(arg);
    // The player runs before the recorder in every cycle (the recorder
    // listens to it), so the recording never starts after the first played frame.
    if (! s.recording && s.go.load(std::memory_order_acquire))
        s.recording = true;
    // After the buffer is full, later cycles write nothing.
    if (! s.recording || s.recordDone.load(std::memory_order_relaxed))
        return 0;

    const int total = s.record->getNumSamples();
    const int position = s.recordPosition.load(std::memory_order_relaxed);
    // The last cycle is clipped, e.g. total 1000, position 960, frames 64 gives n 40.
    const int n = std::min(static_cast<int>(frames), total - position);
    for (size_t c = 0; c < s.recordPorts.size(); ++c)
    {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(s.recordPorts[c], frames));
        std::copy(in, in + n, s.record->getWritePointer(static_cast<int>(c), position));
    }
    s.recordPosition.store(position + n, std::memory_order_relaxed);
    if (position + n >= total)
        s.recordDone.store(true, std::memory_order_release);
    return 0;
}

int countXrun(void* arg)
{
    static_cast<Session*>(arg)->xruns.fetch_add(1);
    return 0;
}

void serverShutdown(void* arg)
{
    static_cast<Session*>(arg)->serverGone.store(true);
}

struct Client
{
    jack_client_t* handle = nullptr;

    juce::String open(const char* name)
    {
        jack_status_t status {};
        // JackNoStartServer makes the open fail instead of starting a server.
        handle = jack_client_open(name, JackNoStartServer, &status);
        if (handle == nullptr)
            return "cannot open JACK client " + juce::String(name) + " (status 0x"
                 + juce::String::toHexString((int) status) + "): is the server running?";
        return {};
    }

    // Runs on every early return from run. Deactivating first stops the process callbacks before
    // the client is closed.
    ~Client()
    {
        if (handle != nullptr)
        {
            jack_deactivate(handle);
            jack_client_close(handle);
        }
    }
};

juce::String connect(jack_client_t* client, const juce::String& from, const juce::String& to)
{
    const int result = jack_connect(client, from.toRawUTF8(), to.toRawUTF8());
    // EEXIST means the ports are already connected, and that counts as success.
    if (result != 0 && result != EEXIST)
        return "cannot connect " + from + " to " + to + " (error " + juce::String(result) + ")";

    // The server has made the connection; this client's view of the graph
    // follows a moment later.
    auto* port = jack_port_by_name(client, from.toRawUTF8());
    // Polls for up to 500 × 10 ms, which is five seconds.
    for (int i = 0; i < 500; ++i)
    {
        if (port != nullptr && jack_port_connected_to(port, to.toRawUTF8()))
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "the connection " + from + " -> " + to + " is not there";
}
} // namespace

juce::String JackPlayRecord::run(const WavFile::Audio& play, const Options& options, WavFile::Audio& recording,
                                 int& xruns)
{
    const int playChannels = play.samples.getNumChannels();
    // Each played channel needs exactly one target port.
    if (options.playTo.size() != playChannels)
        return "the played file has " + juce::String(playChannels) + " channels but "
             + juce::String(options.playTo.size()) + " target ports were given";

    // Declared before both clients, so it outlives them and no callback can reach a destroyed
    // session.
    Session session;
    Client player;
    Client recorder;
    if (auto error = player.open("vornide-testplay"); error.isNotEmpty())
        return error;
    if (auto error = recorder.open("vornide-testrec"); error.isNotEmpty())
        return error;

    const double rate = jack_get_sample_rate(player.handle);
    // Nothing is resampled, so the two rates must be equal.
    if (rate != play.sampleRate)
        return "the server runs at " + juce::String(rate) + " Hz, the file at " + juce::String(play.sampleRate) + " Hz";

    // The tail is taken from seconds at the server rate, e.g. 0.5 s at 48000 Hz gives 24000 frames
    // after the file's length.
    const int tail = juce::roundToInt(options.tailSeconds * rate);
    // Recording channels come in order: the ref_ loopbacks of the played channels first, then one
    // in_ port per recordFrom source.
    const int recordChannels = playChannels + options.recordFrom.size();
    recording.sampleRate = rate;
    recording.samples.setSize(recordChannels, play.samples.getNumSamples() + tail);
    recording.samples.clear();
    session.play = &play.samples;
    session.record = &recording.samples;

    for (int c = 0; c < playChannels; ++c)
    {
        session.playPorts.push_back(jack_port_register(player.handle, ("out_" + juce::String(c + 1)).toRawUTF8(),
                                                       JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
        session.recordPorts.push_back(jack_port_register(recorder.handle, ("ref_" + juce::String(c + 1)).toRawUTF8(),
                                                         JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    }
    for (int c = 0; c < options.recordFrom.size(); ++c)
        session.recordPorts.push_back(jack_port_register(recorder.handle, ("in_" + juce::String(c + 1)).toRawUTF8(),
                                                         JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    // jack_port_register gives null on failure. The checks come after all registration, and the
    // clients' destructors clean up.
    for (auto* port : session.playPorts)
        if (port == nullptr)
            return "cannot register the player's ports";
    for (auto* port : session.recordPorts)
        if (port == nullptr)
            return "cannot register the recorder's ports";

    for (auto& client : { player.handle, recorder.handle })
    {
        jack_set_xrun_callback(client, countXrun, &session);
        jack_on_shutdown(client, serverShutdown, &session);
    }
    jack_set_process_callback(player.handle, playProcess, &session);
    jack_set_process_callback(recorder.handle, recordProcess, &session);
    // Both callbacks are installed before activation.
    if (jack_activate(player.handle) != 0 || jack_activate(recorder.handle) != 0)
        return "cannot activate the JACK clients";

    for (int c = 0; c < playChannels; ++c)
    {
        const juce::String out = jack_port_name(session.playPorts[(size_t) c]);
        if (auto error = connect(player.handle, out, options.playTo[c]); error.isNotEmpty())
            return error;
        // The loopback connection makes the recorder depend on the player in the graph, which puts
        // the player first in each cycle.
        if (auto error = connect(player.handle, out, jack_port_name(session.recordPorts[(size_t) c])); error.isNotEmpty())
            return error;
    }
    for (int c = 0; c < options.recordFrom.size(); ++c)
    {
        const juce::String in = jack_port_name(session.recordPorts[(size_t) (playChannels + c)]);
        if (auto error = connect(recorder.handle, options.recordFrom[c], in); error.isNotEmpty())
            return error;
    }

    // Set only after every connection, so the first recorded cycle already hears the played
    // output.
    session.go.store(true, std::memory_order_release);

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + options.timeoutSeconds * 1000.0;
    // Sleeps in 10 ms steps and gives up if the server shuts down or the deadline passes.
    while (! session.recordDone.load(std::memory_order_acquire))
    {
        if (session.serverGone.load())
            return "the JACK server went away";
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return "timed out after " + juce::String(session.recordPosition.load()) + " recorded frames";
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // Deactivating stops both callbacks before the xrun count is read and before the recording is
    // handed back.
    jack_deactivate(recorder.handle);
    jack_deactivate(player.handle);
    // The count includes xruns reported to both clients, since both share the callback.
    xruns = session.xruns.load();
    return {};
}
