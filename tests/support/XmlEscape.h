#pragma once

// Text as a settings or state file holds it in an attribute's value.

#include <string>

namespace testsupport
{
// XML text as the value of an attribute. Character by character: JUCE's
// replace is quadratic in the matches.
inline std::string escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}
} // namespace testsupport
