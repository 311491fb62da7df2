// Test support for the end-to-end scripts. Creating a processor sets up its
// preset folders under HOME, so run it only with HOME at a test folder.

#include <cmath>
#include <iostream>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include "EditorPicture.h"
#include "JackPlayRecord.h"
#include "PanelCheck.h"
#include "SignalAnalysis.h"
#include "StateText.h"
#include "WavFile.h"

namespace
{
// Printed to standard error with exit code 2 when no command or an unknown one is given.
const char* const usage = R"(usage: vornide-testtool COMMAND ...
  state [NAME=VALUE ...]
      print the "filterState" text of a new processor with these parameters
      (id=value in the parameter's range) and fields (presetName, presetSubdir,
      presetChanged, editorWidth, editorHeight, monoInput) set
  write-settings FILE [--muted TEXT] [--jack DEVICE] [--state-text TEXT | --state-xml-file XML] [NAME=VALUE ...]
      write a settings file as the standalone shell does: "filterState" as
      above, "shouldMuteInput" when --muted is given (0 or 1 as the shell
      writes it, any other text as it stands), and an "audioSetup"
      that opens JACK with DEVICE's ports for input and output when --jack is
      given; "filterState" is TEXT as it stands with --state-text, or a state
      block holding the XML file's text with --state-xml-file
  read-settings FILE
      print the shell's plain settings ("setting KEY VALUE") and what the
      stored "filterState" holds ("root", "order", "param ID VALUE", "field NAME VALUE")
  check-preset-box SCREENSHOT PICTURE [--tolerance T]
      compare the preset box of the editor found in SCREENSHOT with the same
      area of PICTURE (an editor as render-editor draws it); print "preset-box
      difference D" and fail when D exceeds T (default 1)
  tone OUT.wav --rate HZ --freq HZ[,HZ...] --seconds S [--amp A] [--channels N]
      write a sine note per channel (the frequencies in turn) as 32-bit
      float, with 10 ms fades at both ends
  play-record --play IN.wav --record OUT.wav --to PORT[,PORT...] --from PORT[,PORT...]
              [--tail S] [--timeout S]
      play IN.wav into the --to ports (one per channel) and record the played
      channels and then the --from ports into OUT.wav
  levels FILE --channel C --start S --length S [--freqs HZ[,HZ...]]
      print "rms R" and "amplitude HZ A" for channel C (from 0) over a stretch
  compare FILE --ref C --test C --start S --length S --max-lag N --tolerance T [--test-file OTHER]
      find the lag (0..N samples) at which channel C of --test (of OTHER when
      given) matches --ref over the stretch; print "lag", "max-difference" and
      "reference-rms"; fail when the difference exceeds T)";

// The error path of every command: prefixes the tool's name and returns exit code 1, which differs
// from the usage code 2.
int fail(const juce::String& message)
{
    std::cerr << "vornide-testtool: " << message << std::endl;
    return 1;
}

// "--name value" options and the words between them.
struct Arguments
{
    // Positional arguments in order, including each command's file names.
    juce::StringArray words;
    // Option names without their leading dashes, each mapped to the argument that followed it.
    juce::StringPairArray options;

    // Any argument starting with "--" takes the next one as its value, even if that one also
    // starts with "--"; a repeated option keeps its last value. Example: "out.wav --rate 48000
    // x=1" gives the words out.wav and x=1 and the option rate = 48000.
    static juce::String parse(const juce::StringArray& args, Arguments& result)
    {
        for (int i = 0; i < args.size(); ++i)
        {
            if (! args[i].startsWith("--"))
            {
                result.words.add(args[i]);
                continue;
            }
            if (i + 1 >= args.size())
                return "option " + args[i] + " needs a value";
            result.options.set(args[i].substring(2), args[i + 1]);
            ++i;
        }
        return {};
    }

    // Keeps only the first error, so a command can ask for several options and report the earliest
    // missing one; returns an empty string when the option is absent.
    juce::String need(const juce::String& name, juce::String& error) const
    {
        if (! options.containsKey(name))
        {
            if (error.isEmpty())
                error = "missing option --" + name;
            return {};
        }
        return options[name];
    }

    // Checks only the characters, so "1e-3" passes; the parsed value is returned even with the
    // error set, so callers must test error before using it.
    double number(const juce::String& name, juce::String& error) const
    {
        const auto text = need(name, error).trim();
        if (error.isEmpty() && (text.isEmpty() || ! text.containsOnly("0123456789.-+e")))
            error = "--" + name + " is not a number: " + text;
        return text.getDoubleValue();
    }
};

// PropertiesFile reads the file when it is created; isValidFile reports whether that read worked.
juce::String openSettings(const juce::File& file, std::unique_ptr<juce::PropertiesFile>& settings)
{
    if (! file.existsAsFile())
        return "no settings file: " + file.getFullPathName();
    settings = std::make_unique<juce::PropertiesFile>(file, juce::PropertiesFile::Options());
    if (! settings->isValidFile())
        return "the settings file cannot be read: " + file.getFullPathName();
    return {};
}

int printState(const juce::StringArray& assignments)
{
    juce::String error;
    const auto text = StateText::encode(assignments, error);
    if (error.isNotEmpty())
        return fail(error);
    std::cout << text << std::endl;
    return 0;
}

int writeSettings(const Arguments& args)
{
    if (args.words.isEmpty())
        return fail("write-settings needs a FILE");

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::String error, state;
    // The state sources take precedence in this order: --state-text, then --state-xml-file, then
    // the NAME=VALUE words, which either option leaves unused.
    if (args.options.containsKey("state-text"))
        state = args.options["state-text"];
    else if (args.options.containsKey("state-xml-file"))
        state = StateText::wrap(cwd.getChildFile(args.options["state-xml-file"]).loadFileAsString());
    else
        state = StateText::encode(juce::StringArray(args.words.begin() + 1, args.words.size() - 1), error);
    if (error.isNotEmpty())
        return fail(error);

    const juce::File file(cwd.getChildFile(args.words[0]));
    // Deleting first keeps the PropertiesFile from loading old values, so the file holds only what
    // is set here.
    file.deleteFile();
    file.getParentDirectory().createDirectory();
    juce::PropertiesFile settings(file, juce::PropertiesFile::Options());
    settings.setValue("filterState", state);

    if (args.options.containsKey("muted"))
        settings.setValue("shouldMuteInput", args.options["muted"]);

    if (args.options.containsKey("jack"))
    {
        // What the shell's device manager stores after a user picked JACK.
        juce::XmlElement setup("DEVICESETUP");
        setup.setAttribute("deviceType", "JACK");
        setup.setAttribute("audioOutputDeviceName", args.options["jack"]);
        setup.setAttribute("audioInputDeviceName", args.options["jack"]);
        // Stores the element as XML text under "audioSetup".
        settings.setValue("audioSetup", &setup);
    }

    if (! settings.save())
        return fail("cannot write " + file.getFullPathName());
    return 0;
}

int readSettings(const Arguments& args)
{
    if (args.words.size() != 1)
        return fail("read-settings needs exactly one FILE");

    std::unique_ptr<juce::PropertiesFile> settings;
    if (auto error = openSettings(juce::File::getCurrentWorkingDirectory().getChildFile(args.words[0]), settings);
        error.isNotEmpty())
        return fail(error);

    const auto& all = settings->getAllProperties();
    // Line breaks inside a value become spaces, so each setting stays on one output line.
    for (const auto& key : all.getAllKeys())
        if (key != "filterState")
            std::cout << "setting " << key << " " << all[key].replaceCharacters("\r\n", "  ") << "\n";

    // The plain settings are printed before this check, so they appear even when the state is
    // missing.
    if (! settings->containsKey("filterState"))
        return fail("the settings hold no filterState");

    juce::String error;
    const auto lines = StateText::describe(settings->getValue("filterState"), error);
    if (error.isNotEmpty())
        return fail("filterState: " + error);
    for (const auto& line : lines)
        std::cout << line << "\n";
    std::cout << std::flush;
    return 0;
}

int renderEditor(const Arguments& args)
{
    if (args.words.isEmpty())
        return fail("render-editor needs an output file");

    juce::String error;
    // The words after the output file go to EditorPicture::render unchanged.
    const auto image = EditorPicture::render(juce::StringArray(args.words.begin() + 1, args.words.size() - 1), error);
    if (error.isNotEmpty())
        return fail(error);
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(args.words[0]);
    if (auto writeError = EditorPicture::writePng(image, file); writeError.isNotEmpty())
        return fail(writeError);
    return 0;
}

int checkPanel(const Arguments& args)
{
    if (args.words.isEmpty())
        return fail("check-panel needs a screenshot");

    juce::String error;
    PanelCheck::Expectations expectations;
    // Width defaults to 512; --mark is read here because PanelCheck::parse knows only the levels
    // and the toggles.
    if (args.options.containsKey("width"))
        expectations.width = (int) args.number("width", error);
    if (args.options.containsKey("mark"))
    {
        const auto mark = args.options["mark"];
        if (mark != "shown" && mark != "empty")
            return fail("--mark is shown or empty, not " + mark);
        expectations.mark = mark == "shown";
    }
    // A bad --width number is reported only here, after --mark has been checked.
    if (error.isNotEmpty()
        || ! PanelCheck::parse(juce::StringArray(args.words.begin() + 1, args.words.size() - 1), expectations, error))
        return fail(error);
    // The range is checked after parsing, so a width that is not a number has already failed
    // above.
    if (expectations.width < 341 || expectations.width > 512)
        return fail("--width must lie between 341 and 512");

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(args.words[0]);
    const auto screenshot = juce::ImageFileFormat::loadFrom(file);
    if (! screenshot.isValid())
        return fail("cannot read the picture " + file.getFullPathName());

    // Every line is printed before the error, so a failed search still shows the best position and
    // difference it found.
    const auto lines = PanelCheck::check(screenshot, expectations, error);
    bool failed = false;
    for (const auto& line : lines)
    {
        std::cout << line << "\n";
        failed = failed || line.startsWith("FAIL");
    }
    std::cout << std::flush;
    if (error.isNotEmpty())
        return fail(error);
    // Exit code 1 when any line was a FAIL line, even with no error.
    return failed ? 1 : 0;
}

int checkPresetBox(const Arguments& args)
{
    if (args.words.size() != 2)
        return fail("check-preset-box needs a SCREENSHOT and a PICTURE");

    juce::String error;
    const double tolerance = args.options.containsKey("tolerance") ? args.number("tolerance", error) : 1.0;
    if (error.isNotEmpty())
        return fail(error);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    const auto shot = juce::ImageFileFormat::loadFrom(cwd.getChildFile(args.words[0])).convertedToFormat(juce::Image::ARGB);
    const auto picture = juce::ImageFileFormat::loadFrom(cwd.getChildFile(args.words[1])).convertedToFormat(juce::Image::ARGB);
    if (! shot.isValid() || ! picture.isValid())
        return fail("cannot read both pictures");

    PanelCheck::Expectations expectations;
    // The picture's width sets the editor width to look for, so PICTURE must show the editor at
    // the size it has in the screenshot.
    expectations.width = picture.getWidth();
    // Runs the whole panel check only for its origin: no expectations are set, so no line fails
    // and only a failed search returns an error.
    const auto lines = PanelCheck::check(shot, expectations, error);
    if (error.isNotEmpty())
        return fail(error);
    // The first line reads "editor X Y difference D", so tokens 1 and 2 are the origin.
    const auto editorLine = juce::StringArray::fromTokens(lines[0], " ", {});
    const juce::Point<int> origin(editorLine[1].getIntValue(), editorLine[2].getIntValue());

    // The box's design bounds at the picture's scale.
    const float scale = (float) picture.getWidth() / 512.0f;
    const auto at = [scale](int k) { return (int) std::round((float) k * scale); };
    // The preset box at design 188, 16, 180 x 32; at width 384 (scale 0.75) these become 141, 12,
    // 135 x 24.
    const juce::Rectangle<int> box(at(188), at(16), at(180), at(32));
    const double difference = PanelCheck::meanDifference(shot, origin + box.getPosition(),
                                                         picture.getClippedImage(box).createCopy());
    std::cout << "preset-box difference " << difference << std::endl;
    // Exit code 0 when the difference is at or below the tolerance, 1 otherwise.
    return difference <= tolerance ? 0 : 1;
}

int writeTone(const Arguments& args)
{
    if (args.words.size() != 1)
        return fail("tone needs exactly one output file");

    juce::String error;
    const double rate = args.number("rate", error);
    juce::StringArray freqs;
    freqs.addTokens(args.need("freq", error), ",", {});
    freqs.removeEmptyStrings();
    const double seconds = args.number("seconds", error);
    // Amplitude defaults to 0.25 and the channel count to 2.
    const double amp = args.options.containsKey("amp") ? args.number("amp", error) : 0.25;
    const int channels = args.options.containsKey("channels") ? (int) args.number("channels", error) : 2;
    if (error.isNotEmpty())
        return fail(error);
    // Rejects rates under 8000 Hz, lengths of 0.05 s or less, and more than 8 channels.
    if (rate < 8000.0 || freqs.isEmpty() || seconds <= 0.05 || channels < 1 || channels > 8)
        return fail("tone settings out of range");
    for (const auto& f : freqs)
        if (f.getDoubleValue() <= 0.0 || f.getDoubleValue() >= rate / 2)
            return fail("tone frequency out of range: " + f);

    WavFile::Audio audio;
    audio.sampleRate = rate;
    const int length = juce::roundToInt(seconds * rate);
    // The fade length in samples: 10 ms, which is 480 at 48000 Hz.
    const int fade = juce::roundToInt(0.01 * rate);
    audio.samples.setSize(channels, length);
    for (int i = 0; i < length; ++i)
    {
        // Linear ramps at both ends: at 48000 Hz, sample 240 has envelope 0.5, and the last sample
        // (length - 1) has 0.
        const double envelope = std::min({ 1.0, (double) i / fade, (double) (length - 1 - i) / fade });
        for (int c = 0; c < channels; ++c)
        {
            // Frequencies are reused in turn: --freq 440,880 with 3 channels gives 440, 880 and
            // 440 Hz.
            const double freq = freqs[c % freqs.size()].getDoubleValue();
            // The phase starts at zero on every channel, so all channels begin together.
            const double value = amp * envelope * std::sin(2.0 * juce::MathConstants<double>::pi * freq * i / rate);
            audio.samples.setSample(c, i, static_cast<float>(value));
        }
    }

    if (auto writeError = WavFile::write(juce::File::getCurrentWorkingDirectory().getChildFile(args.words[0]), audio);
        writeError.isNotEmpty())
        return fail(writeError);
    return 0;
}

int playRecord(const Arguments& args)
{
    juce::String error;
    // Each required option goes through need, so the first missing one is reported; positional
    // words are ignored.
    const auto playFile = args.need("play", error);
    const auto recordFile = args.need("record", error);
    JackPlayRecord::Options options;
    options.playTo.addTokens(args.need("to", error), ",", {});
    options.recordFrom.addTokens(args.need("from", error), ",", {});
    if (args.options.containsKey("tail"))
        options.tailSeconds = args.number("tail", error);
    if (args.options.containsKey("timeout"))
        options.timeoutSeconds = args.number("timeout", error);
    if (error.isNotEmpty())
        return fail(error);

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    WavFile::Audio play;
    if (auto readError = WavFile::read(cwd.getChildFile(playFile), play); readError.isNotEmpty())
        return fail(readError);

    WavFile::Audio recording;
    int xruns = 0;
    if (auto runError = JackPlayRecord::run(play, options, recording, xruns); runError.isNotEmpty())
        return fail(runError);
    // The xrun count is printed even when writing the recording then fails.
    std::cout << "xruns " << xruns << std::endl;

    if (auto writeError = WavFile::write(cwd.getChildFile(recordFile), recording); writeError.isNotEmpty())
        return fail(writeError);
    return 0;
}

// Reads FILE and turns --start and --length (seconds) into a checked stretch.
juce::String loadStretch(const Arguments& args, WavFile::Audio& audio, int& start, int& length, int extra = 0)
{
    // extra reserves room after the stretch, which compare uses for its lag search.
    if (args.words.size() != 1)
        return "expected exactly one WAV file";
    if (auto error = WavFile::read(juce::File::getCurrentWorkingDirectory().getChildFile(args.words[0]), audio);
        error.isNotEmpty())
        return error;

    juce::String error;
    // Seconds are rounded to whole samples: --start 1 --length 0.5 at 48000 Hz covers samples
    // 48000 to 71999.
    start = juce::roundToInt(args.number("start", error) * audio.sampleRate);
    length = juce::roundToInt(args.number("length", error) * audio.sampleRate);
    if (error.isNotEmpty())
        return error;
    // At least two samples are required, as amplitudeAt returns 0 for fewer.
    if (start < 0 || length < 2 || start + length + extra > audio.samples.getNumSamples())
        return "the stretch does not lie inside the file's " + juce::String(audio.samples.getNumSamples()) + " samples";
    return {};
}

juce::String channelOption(const Arguments& args, const char* name, const WavFile::Audio& audio, int& channel)
{
    juce::String error;
    // The channel number is truncated to an int and must lie in 0 to channels - 1.
    channel = (int) args.number(name, error);
    if (error.isEmpty() && ! juce::isPositiveAndBelow(channel, audio.samples.getNumChannels()))
        error = "--" + juce::String(name) + " " + juce::String(channel) + " is not a channel of the file";
    return error;
}

int printLevels(const Arguments& args)
{
    WavFile::Audio audio;
    int start = 0, length = 0, channel = 0;
    if (auto error = loadStretch(args, audio, start, length); error.isNotEmpty())
        return fail(error);
    if (auto error = channelOption(args, "channel", audio, channel); error.isNotEmpty())
        return fail(error);

    const float* x = audio.samples.getReadPointer(channel, start);
    std::cout << "rms " << SignalAnalysis::rms(x, length) << "\n";
    juce::StringArray freqs;
    // --freqs is optional; without it only the rms line is printed.
    freqs.addTokens(args.options["freqs"], ",", {});
    freqs.removeEmptyStrings();
    for (const auto& f : freqs)
        std::cout << "amplitude " << f << " "
                  << SignalAnalysis::amplitudeAt(x, length, audio.sampleRate, f.getDoubleValue()) << "\n";
    std::cout << std::flush;
    return 0;
}

int compare(const Arguments& args)
{
    juce::String error;
    // max-lag is read before the file so that loadStretch can reserve maxLag samples after the
    // stretch.
    const int maxLag = (int) args.number("max-lag", error);
    const double tolerance = args.number("tolerance", error);
    if (error.isNotEmpty())
        return fail(error);
    if (maxLag < 0)
        return fail("--max-lag must not be negative");

    WavFile::Audio audio;
    int start = 0, length = 0, ref = 0, test = 0;
    if (auto loadError = loadStretch(args, audio, start, length, maxLag); loadError.isNotEmpty())
        return fail(loadError);
    if (auto chError = channelOption(args, "ref", audio, ref); chError.isNotEmpty())
        return fail(chError);

    WavFile::Audio other;
    if (args.options.containsKey("test-file"))
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(args.options["test-file"]);
        if (auto readError = WavFile::read(file, other); readError.isNotEmpty())
            return fail(readError);
        if (other.sampleRate != audio.sampleRate)
            return fail("the two files have different sample rates");
        // The second file must hold the same stretch plus the lag room, as align reads that far
        // into it.
        if (start + length + maxLag > other.samples.getNumSamples())
            return fail("the stretch does not lie inside " + file.getFullPathName());
    }
    const auto& testAudio = args.options.containsKey("test-file") ? other : audio;
    if (auto chError = channelOption(args, "test", testAudio, test); chError.isNotEmpty())
        return fail(chError);

    const float* r = audio.samples.getReadPointer(ref, start);
    // Both channels start at the same sample, so the lag found is how far the test channel runs
    // behind the reference.
    const float* t = testAudio.samples.getReadPointer(test, start);
    const double refRms = SignalAnalysis::rms(r, length);
    const auto best = SignalAnalysis::align(r, t, length, maxLag);
    // Results are printed before the silence check, so they show even when that check fails.
    std::cout << "lag " << best.lag << "\nmax-difference " << best.maxDifference << "\nreference-rms " << refRms
              << std::endl;

    // Silence matches silence at every lag and proves nothing.
    if (refRms < 1.0e-3)
        return fail("the reference stretch is silent");
    return best.maxDifference <= tolerance ? 0 : 1;
}
} // namespace

int main(int argc, char* argv[])
{
    juce::StringArray raw;
    for (int i = 1; i < argc; ++i)
        raw.add(juce::String::fromUTF8(argv[i]));
    // With no command, the usage goes to standard error and the exit code is 2.
    if (raw.isEmpty())
    {
        std::cerr << usage << std::endl;
        return 2;
    }

    const auto command = raw[0];
    raw.remove(0);

    Arguments args;
    // Arguments are parsed before JUCE is initialised, so a bad option fails without starting it.
    if (auto error = Arguments::parse(raw, args); error.isNotEmpty())
        return fail(error);

    // Kept alive for the whole command, so the image and processor code run with JUCE's GUI
    // support initialised.
    juce::ScopedJuceInitialiser_GUI juce;
    if (command == "state")
        return printState(args.words);
    if (command == "write-settings")
        return writeSettings(args);
    if (command == "read-settings")
        return readSettings(args);
    if (command == "render-editor")
        return renderEditor(args);
    if (command == "check-panel")
        return checkPanel(args);
    if (command == "check-preset-box")
        return checkPresetBox(args);
    if (command == "tone")
        return writeTone(args);
    if (command == "play-record")
        return playRecord(args);
    if (command == "levels")
        return printLevels(args);
    if (command == "compare")
        return compare(args);

    // An unknown command prints the usage and exits with 2, as an empty command line does.
    std::cerr << usage << std::endl;
    return 2;
}
