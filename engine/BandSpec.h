#pragma once

// One band of the filter bank: centre, quality, and how far behind the newest
// input frame the band reads the delay memory at 48 kHz.
struct BandSpec
{
    double freq;
    double q;
    double delayAt48k;
};
