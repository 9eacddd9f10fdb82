#pragma once

// Whether QML's garbage collector takes an object C++ keeps: a JS function calls into a holder as
// QML code does, the JS heap is collected, and any delete then asked of the object is caught (and
// refused, so that a fault shows as a failed check rather than a freed member).

#include <QCoreApplication>
#include <QEvent>
#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QString>

#include <gtest/gtest.h>

namespace js_collection {

class DeleteCatcher : public QObject {
public:
    bool asked = false;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::DeferredDelete)
            return false;
        asked = true;
        return true;
    }
};

// Calls `function` (JS source of a function of one argument, which returns what the holder gave
// it) with `holder`, lets go of every JS value, collects garbage, and returns whether the collector
// then asked to delete the object the function returned.
inline bool collects(QJSEngine &engine, QObject *holder, const QString &function)
{
    QJSEngine::setObjectOwnership(holder, QJSEngine::CppOwnership);
    DeleteCatcher catcher;
    QObject *returned = nullptr;
    {
        QJSValue call = engine.evaluate(QStringLiteral("(%1)").arg(function));
        const QJSValue result = call.call({engine.newQObject(holder)});
        EXPECT_FALSE(result.isError()) << qPrintable(result.toString());
        returned = result.toQObject();
    }
    if (!returned) {
        ADD_FAILURE() << "the function returned no object";
        return false;
    }
    returned->installEventFilter(&catcher);
    engine.collectGarbage();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    returned->removeEventFilter(&catcher);
    return catcher.asked;
}

} // namespace js_collection
