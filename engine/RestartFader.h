#pragma once

#include <atomic>

class Manager;

// Hides every rebuild of the filter bank: fade the processed path out, rebuild
// at the bottom, fade back in. One request gives exactly one such cycle.
class RestartFader
{
public:
    enum State { fadingIn = 0, steady = 1, fadingOut = 2, fadeInDone = 4 };

    explicit RestartFader(Manager& owner) : manager(&owner) {}

    // Once per sample, before the gain is taken from fadeLevel.
    void step();

    Manager* manager;
    std::atomic<int> restartRequest { 0 };
    std::atomic<int> restartState { steady };
    float fadeLevel = 0.0f;
};
