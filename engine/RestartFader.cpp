#include "RestartFader.h"

#include "Manager.h"

void RestartFader::step()
{
    int state = restartState.load();
    if (state == steady && restartRequest.load() == 1)
    {
        state = fadingOut;
        restartState.store(state);
    }
    // Taken and cleared in one step: a request made after this stays for the
    // next sample and gives a fade of its own.
    else if (state == fadeInDone && restartRequest.exchange(0) == 1)
    {
        state = steady;
        restartState.store(state);
    }

    if (state == fadingIn)
    {
        fadeLevel += 0.001f;
        if (fadeLevel > 1.0f)
        {
            fadeLevel = 1.0f;
            restartState.store(fadeInDone);
        }
    }
    else if (state == fadingOut)
    {
        fadeLevel -= 0.001f;
        if (fadeLevel < 0.0f)
        {
            fadeLevel = 0.0f;
            restartState.store(fadingIn);
            manager->algo.initPlay();
        }
    }
}
