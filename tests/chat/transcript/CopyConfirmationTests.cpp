// The "Copied" state of copy buttons on the app clock.

#include "chat/transcript/CopyConfirmation.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

// Moves a manual clock by hand to show that the copied state ends two seconds after the first
// confirm, whatever comes in between.
TEST(CopyConfirmation, ShowsTwoSecondsAndASecondCopyDoesNotLengthenThem)
{
    ScopedManualClock time;
    CopyConfirmation confirmation;
    QSignalSpy changes(&confirmation, &CopyConfirmation::copiedChanged);

    confirmation.confirm();
    EXPECT_TRUE(confirmation.copied());
    time.clock.advanceSeconds(1.5);
    confirmation.confirm();
    EXPECT_TRUE(confirmation.copied());
    time.clock.advanceSeconds(0.5);
    EXPECT_FALSE(confirmation.copied());
    // One change on and one off: the second confirm came while the state was already shown and
    // signalled nothing.
    EXPECT_EQ(changes.count(), 2);

    confirmation.confirm();
    time.clock.advanceSeconds(1.9);
    EXPECT_TRUE(confirmation.copied());
    time.clock.advanceSeconds(0.1);
    EXPECT_FALSE(confirmation.copied());
}
