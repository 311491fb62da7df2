#pragma once

// Placeholder filter bank: the frame runs with no voices until the bank exists.

#include "AudioSample.h"

class Manager;

struct PlaceholderFilter
{
    void setFrequency(double newFreq, double) noexcept { freq = newFreq; }
    double freq = 0.0;
};

template <typename T, int N>
class Algorythm;

template <>
class Algorythm<double, 2>
{
public:
    explicit Algorythm(Manager& owner) : manager(&owner) {}

    void initPlay() { notReady = false; }

    AudioSample<double, 2> voicePath(const AudioSample<double, 2>&, int) { return {}; }

    Manager* manager;
    bool notReady = true;
    PlaceholderFilter hpf, lpf;
};
