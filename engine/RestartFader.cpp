#include "RestartFader.h"

#include "Manager.h"

void RestartFader::step()
{
    if (restartRequest.load() == 1)
    {
        const int state = restartState.load();
        if (state == steady)
        {
            restartState.store(fadingOut);
        }
        else if (state == fadeInDone)
        {
            restartState.store(steady);
            restartRequest.store(0);
        }
    }

    const int state = restartState.load();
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
