#pragma once

// Something whose settings follow the working sample rate; told the rate each
// time the filter bank is rebuilt. Clients are members of the filter bank and
// are never deleted through this interface.
class IApplySampleRate
{
public:
    virtual void applySampleRate(float sampleRate) = 0;
    virtual ~IApplySampleRate() = default;
};
