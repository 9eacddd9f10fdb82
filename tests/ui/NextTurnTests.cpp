#include "ui/NextTurn.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace {

// Counts the events an object is sent, other than those every object gets.
class Deliveries : public QObject {
public:
    int count = 0;

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() >= QEvent::User)
            ++count;
        return false;
    }
};

// Steps asked of two NextTurns run on the next turn, each once however often it was asked for,
// each on an event of its own; a step asked for while a turn's steps run waits for the turn after.
TEST(NextTurn, RunsEachStepOnceOnALaterTurnOnAnEventOfItsOwn)
{
    NextTurn first;
    NextTurn second;
    Deliveries toFirst;
    Deliveries toSecond;
    first.installEventFilter(&toFirst);
    second.installEventFilter(&toSecond);
    int firstRan = 0;
    int secondRan = 0;
    QObject::connect(&first, &NextTurn::due, [&] {
        if (++firstRan == 1)
            first.request();
    });
    QObject::connect(&second, &NextTurn::due, [&] { ++secondRan; });

    first.request();
    first.request();
    second.request();
    first.request();
    EXPECT_EQ(firstRan + secondRan, 0) << "nothing runs while it is being asked for";
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(firstRan, 1);
    EXPECT_EQ(secondRan, 1);
    EXPECT_EQ(toFirst.count, 1);
    EXPECT_EQ(toSecond.count, 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(firstRan, 2) << "asked for again while it ran: on the turn after";
    EXPECT_EQ(secondRan, 1);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(firstRan, 2);
}

} // namespace
