/*
 * A new AfxProcessor, before any setup, reports its name, a zero tail, no MIDI either way, an
 * editor, one program "None" and presetChanged 0.
 */
#include <gtest/gtest.h>

#include "Afx.h"
#include "Processor.h"

TEST(Processor, NewProcessorReportsItsIdentity)
{
    AfxProcessor processor;
    EXPECT_EQ(processor.getName(), "Vornide 1.0");
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_TRUE(processor.hasEditor());
    EXPECT_EQ(processor.getNumPrograms(), 1);
    EXPECT_EQ(processor.getProgramName(0), "None");
    EXPECT_EQ(processor.presetChanged, 0);
}
