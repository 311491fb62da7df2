/*
 * Parses the render tool's command line into a RenderOptions. --block and --channels take the next
 * argument as a whole number. The first two plain arguments are the input and output paths,
 * resolved against the working directory. Every later plain argument must be ID=VALUE with a
 * finite number. parse returns an empty string on success or a message for the first problem;
 * fields set before that problem stay written into options.
 */
#include "RenderOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
bool parseWholeNumber(const juce::String& text, int& value)
{
    const auto trimmed = text.trim();
    // Only digits are allowed, so signs and inner spaces fail. The nine-digit cap keeps
    // getIntValue inside int range, since 999999999 is below 2147483647.
    if (trimmed.isEmpty() || ! trimmed.containsOnly("0123456789") || trimmed.length() > 9)
        return false;
    value = trimmed.getIntValue();
    return true;
}

// The whole text must be one finite number: "-", "e", "1.2.3" or "5x" are not.
bool parseNumber(const juce::String& text, float& value)
{
    const auto utf8 = text.trim().toStdString();
    if (utf8.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(utf8.c_str(), &end);
    // strtod must consume every character. Overflow, infinity, NaN and values beyond float's range
    // all fail; for example, "1e39" fits a double but exceeds float max.
    if (end != utf8.c_str() + utf8.size() || errno == ERANGE || ! std::isfinite(parsed)
        || std::abs(parsed) > std::numeric_limits<float>::max())
        return false;
    value = static_cast<float>(parsed);
    return true;
}
} // namespace

juce::String RenderOptions::parse(const juce::StringArray& args, RenderOptions& options)
{
    juce::StringArray files;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        if (arg == "--block" || arg == "--channels")
        {
            if (i + 1 >= args.size())
                return arg + " needs a value";
            int value = 0;
            if (! parseWholeNumber(args[++i], value))
                return "bad value for " + arg + ": " + args[i];
            if (arg == "--block")
            {
                if (value < 1)
                    return "--block must be at least 1";
                options.blockSize = value;
            }
            else
            {
                if (value != 1 && value != 2)
                    return "--channels must be 1 or 2";
                options.channels = value;
            }
        }
        else if (arg.startsWith("-") && arg.length() > 1)
        {
            return "unknown option: " + arg;
        }
        else if (files.size() < 2)
        {
            files.add(arg);
        }
        else
        {
            const int equals = arg.indexOfChar('=');
            // This rejects both a missing '=' (index -1) and an empty ID such as "=3".
            if (equals <= 0)
                return "expected ID=VALUE, got: " + arg;
            float value = 0.0f;
            if (! parseNumber(arg.substring(equals + 1), value))
                return "bad value in: " + arg;
            options.settings.emplace_back(arg.substring(0, equals), value);
        }
    }

    // With fewer than two plain arguments, input and output are left untouched.
    if (files.size() < 2)
        return "usage: vornide-render [--block N] [--channels 1|2] IN.wav OUT.wav [ID=VALUE ...]";

    options.input = juce::File::getCurrentWorkingDirectory().getChildFile(files[0]);
    options.output = juce::File::getCurrentWorkingDirectory().getChildFile(files[1]);
    return {};
}
